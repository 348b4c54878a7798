#!/usr/bin/env bash
# bench-undo: splits simulated reads with kinetics once (untimed), then times `tarno undo -j T` on
# the split output against `samtools view -@ T -1 -b` of the same segment file, alternating the
# two, and prints the median wall times, their ratio and undo's peak memory. A second split of
# twice the reads shows whether undo's peak memory grows with the input. Installed as
# build/bin/bench-undo; run by `make bench`.
#   READS (default 2000), THREADS (default 8), RUNS (default 5) tune it from the environment.
set -euo pipefail

bin=$(cd "$(dirname "$0")" && pwd)
reads=${READS:-2000}
threads=${THREADS:-8}
runs=${RUNS:-5}

for tool in "$bin/tarno" "$bin/simulate-reads"; do
  [ -x "$tool" ] || { echo "bench-undo: $tool is not built" >&2; exit 1; }
done
command -v samtools >/dev/null || { echo "bench-undo: samtools is not installed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-undo.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Simulated reads of 16-adapter arrays with kinetics, split into segment reads.
split_sample() {
  local name=$1 count=$2
  "$bin/simulate-reads" --reads "$count" --kinetics --seed 7 "$work/$name" >/dev/null
  "$bin/tarno" split -j "$threads" "$work/$name.bam" "$work/$name.adapters.fasta" \
    "$work/$name.segments.bam" >/dev/null 2>&1
}

# Wall time of one command in seconds.
wall() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Peak resident memory of one undo run in MB.
peak_mb() {
  /usr/bin/time -f '%M' -o "$work/peak.kb" "$bin/tarno" undo -j "$threads" "$1" "$work/peak.bam" >/dev/null 2>&1
  awk '{ printf "%.0f\n", $1 / 1024 }' "$work/peak.kb"
}

split_sample sim "$reads"
input="$work/sim.segments.bam"

# One untimed run of each fills the page cache.
samtools view -@ "$threads" -1 -b -o "$work/samtools.bam" "$input"
"$bin/tarno" undo -j "$threads" "$input" "$work/undo.bam" >/dev/null 2>&1

: > "$work/samtools.times"
: > "$work/undo.times"
for _ in $(seq "$runs"); do
  wall samtools view -@ "$threads" -1 -b -o "$work/samtools.bam" "$input" >> "$work/samtools.times"
  wall "$bin/tarno" undo -j "$threads" "$input" "$work/undo.bam" >> "$work/undo.times"
done

samtools_median=$(median < "$work/samtools.times")
undo_median=$(median < "$work/undo.times")
ratio=$(awk -v a="$undo_median" -v b="$samtools_median" 'BEGIN { print a / b }')

printf 'input: %s reads split into %s segment reads (%s MB) and %s non-passing reads; %s threads; %s runs each; load %s\n' \
  "$reads" "$(samtools view -c "$input")" "$(( $(stat -c %s "$input") / 1000000 ))" \
  "$(samtools view -c "$work/sim.segments.non_passing.bam")" "$threads" "$runs" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'samtools view -@ %s -1 -b   median %.2f s  (%s)\n' "$threads" "$samtools_median" \
  "$(tr '\n' ' ' < "$work/samtools.times" | xargs printf '%.2f ')"
printf 'tarno undo -j %s            median %.2f s  (%s)\n' "$threads" "$undo_median" \
  "$(tr '\n' ' ' < "$work/undo.times" | xargs printf '%.2f ')"
printf 'ratio tarno undo / samtools: %.2f (goal: at most 1.20)\n' "$ratio"

split_sample double $((2 * reads))
printf 'peak memory of undo: %s MB for %s reads, %s MB for %s reads\n' \
  "$(peak_mb "$input")" "$reads" "$(peak_mb "$work/double.segments.bam")" $((2 * reads))
