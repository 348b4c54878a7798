#!/usr/bin/env bash
# bench-undo: splits simulated reads with kinetics once (untimed), then times `tarno undo -j T` on
# the split output against `samtools view -@ T -1 -b` of the same segment file, alternating the
# two, and prints the median wall times, their ratio and undo's peak memory. A second split of
# twice the reads shows whether undo's peak memory grows with the input. Installed as
# build/bin/bench-undo; run by `make bench`.
#   READS (default 2000), THREADS (default 8), RUNS (default 5) tune it from the environment.
set -euo pipefail

bin=$(cd "$(dirname "$0")" && pwd)
. "$bin/timing.sh" bench-undo 2000 tarno simulate-reads

# Simulated reads of 16-adapter arrays with kinetics, split into segment reads.
split_sample() {
  local name=$1 count=$2
  "$bin/simulate-reads" --reads "$count" --kinetics --seed 7 "$work/$name" >/dev/null
  "$bin/tarno" split -j "$threads" "$work/$name.bam" "$work/$name.adapters.fasta" \
    "$work/$name.segments.bam" >/dev/null 2>&1
}

# Peak resident memory of one undo run in MB.
peak_mb() {
  /usr/bin/time -f '%M' -o "$work/peak.kb" "$bin/tarno" undo -j "$threads" "$1" "$work/peak.bam" >/dev/null 2>&1
  awk '{ printf "%.0f\n", $1 / 1024 }' "$work/peak.kb"
}

split_sample sim "$reads"
input="$work/sim.segments.bam"

time_against_samtools "$input" "$bin/tarno" undo -j "$threads" "$input" "$work/undo.bam"

printf 'input: %s reads split into %s segment reads (%s MB) and %s non-passing reads; %s threads; %s runs each; load %s\n' \
  "$reads" "$(samtools view -c "$input")" "$(( $(stat -c %s "$input") / 1000000 ))" \
  "$(samtools view -c "$work/sim.segments.non_passing.bam")" "$threads" "$runs" "$(cut -d' ' -f1-3 /proc/loadavg)"
print_timings "tarno undo" "at most 1.20"

split_sample double $((2 * reads))
printf 'peak memory of undo: %s MB for %s reads, %s MB for %s reads\n' \
  "$(peak_mb "$input")" "$reads" "$(peak_mb "$work/double.segments.bam")" $((2 * reads))
