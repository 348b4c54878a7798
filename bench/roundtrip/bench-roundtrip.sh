#!/usr/bin/env bash
# bench-roundtrip: times `bam-roundtrip -j T` against `samtools view -@ T -1 -b` on the same
# simulated reads with kinetics, alternating the two, and prints the median wall times and
# their ratio. Installed as build/bin/bench-roundtrip; run by `make bench`.
#   READS (default 4000), THREADS (default 8), RUNS (default 5) tune it from the environment.
set -euo pipefail

bin=$(cd "$(dirname "$0")" && pwd)
reads=${READS:-4000}
threads=${THREADS:-8}
runs=${RUNS:-5}

for tool in "$bin/bam-roundtrip" "$bin/simulate-reads"; do
  [ -x "$tool" ] || { echo "bench-roundtrip: $tool is not built" >&2; exit 1; }
done
command -v samtools >/dev/null || { echo "bench-roundtrip: samtools is not installed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-roundtrip.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$bin/simulate-reads" --reads "$reads" --kinetics --seed 7 "$work/sim" >/dev/null
input="$work/sim.bam"

# Wall time of one command in seconds.
wall() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# One untimed run of each fills the page cache.
samtools view -@ "$threads" -1 -b -o "$work/samtools.bam" "$input"
"$bin/bam-roundtrip" -j "$threads" "$input" "$work/tarno.bam"

: > "$work/samtools.times"
: > "$work/tarno.times"
for _ in $(seq "$runs"); do
  wall samtools view -@ "$threads" -1 -b -o "$work/samtools.bam" "$input" >> "$work/samtools.times"
  wall "$bin/bam-roundtrip" -j "$threads" "$input" "$work/tarno.bam" >> "$work/tarno.times"
done

samtools_median=$(median < "$work/samtools.times")
tarno_median=$(median < "$work/tarno.times")
ratio=$(awk -v a="$tarno_median" -v b="$samtools_median" 'BEGIN { print a / b }')

printf 'input: %s reads, %s MB BAM with kinetics; %s threads; %s runs each; load %s\n' \
  "$reads" "$(( $(stat -c %s "$input") / 1000000 ))" "$threads" "$runs" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'samtools view -@ %s -1 -b   median %.2f s  (%s)\n' "$threads" "$samtools_median" \
  "$(tr '\n' ' ' < "$work/samtools.times" | xargs printf '%.2f ')"
printf 'bam-roundtrip -j %s          median %.2f s  (%s)\n' "$threads" "$tarno_median" \
  "$(tr '\n' ' ' < "$work/tarno.times" | xargs printf '%.2f ')"
printf 'ratio bam-roundtrip / samtools: %.2f (goal: at most 1.20)\n' "$ratio"
