#!/usr/bin/env bash
# `make clean` removes every build folder the Makefile's targets make: each folder that a
# `cmake -S . -B FOLDER` of any target names (a dry run, `make -n`, so nothing is built) must be
# one that clean removes.
#   tests/make-clean-test.sh SOURCE_DIR
set -euo pipefail
cd "${1:?usage: make-clean-test.sh SOURCE_DIR}"
mapfile -t targets < <(sed -n 's/^\.PHONY: *//p' Makefile | tr ' ' '\n' | grep -vx 'clean\|')
mapfile -t made < <(make -n "${targets[@]}" | grep -o -- '-B [^ ]*' | cut -c4- | sort -u)
[ "${#made[@]}" -gt 0 ] || { echo "no target of the Makefile makes a build folder (cmake -B)" >&2; exit 1; }
read -r -a removed < <(make -n clean | sed -n 's/^rm -rf //p')
status=0
for folder in "${made[@]}"; do
  if [[ " ${removed[*]} " != *" $folder "* ]]; then
    echo "make clean leaves $folder, which a target makes" >&2
    status=1
  fi
done
[ "$status" = 1 ] || echo "make clean removes ${made[*]}"
exit "$status"
