#!/usr/bin/env bash
# bench-roundtrip: times `bam-roundtrip -j T` against `samtools view -@ T -1 -b` on the same
# simulated reads with kinetics, alternating the two, and prints the median wall times and
# their ratio. Installed as build/bin/bench-roundtrip; run by `make bench`.
#   READS (default 4000), THREADS (default 8), RUNS (default 5) tune it from the environment.
set -euo pipefail

bin=$(cd "$(dirname "$0")" && pwd)
. "$bin/timing.sh" bench-roundtrip 4000 bam-roundtrip simulate-reads

"$bin/simulate-reads" --reads "$reads" --kinetics --seed 7 "$work/sim" >/dev/null
input="$work/sim.bam"

print_machine
printf 'input: %s reads, %s MB BAM with kinetics; %s threads; %s runs each, alternating\n' \
  "$reads" "$(( $(stat -c %s "$input") / 1000000 ))" "$threads" "$runs"
print_against_samtools bam-roundtrip "at most 1.20" "$input" \
  "$bin/bam-roundtrip" -j "$threads" "$input" "$work/tarno.bam"
