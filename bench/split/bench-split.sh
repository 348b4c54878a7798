#!/usr/bin/env bash
# bench-split: times `tarno split -j T` against `samtools view -@ T -1 -b` (a plain BAM copy, the
# floor for any tool that reads and writes the same bases) on the same simulated arrays of 16
# adapters with kinetics, 15-20 kb a read, alternating the two, and prints the median wall times
# and their ratio; then the peak memory of tarno split at two input sizes. Installed as
# build/bin/bench-split; run by `make bench`.
#   READS (default 2000), THREADS (default 8), RUNS (default 5) tune the timing;
#   MEMORY_READS (default "1000 4000") the sizes of the memory check ("" skips it).
set -euo pipefail

bin=$(cd "$(dirname "$0")" && pwd)
reads=${READS:-2000}
threads=${THREADS:-8}
runs=${RUNS:-5}
memory_reads=${MEMORY_READS-1000 4000}

for tool in "$bin/tarno" "$bin/simulate-reads"; do
  [ -x "$tool" ] || { echo "bench-split: $tool is not built" >&2; exit 1; }
done
command -v samtools >/dev/null || { echo "bench-split: samtools is not installed" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "bench-split: /usr/bin/time is not installed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-split.XXXXXX")
trap 'rm -rf "$work"' EXIT

simulate() {
  "$bin/simulate-reads" --reads "$1" --adapters 16 --insert-min-len 1000 --insert-max-len 1300 \
    --kinetics --seed 7 "$2" >/dev/null
}

simulate "$reads" "$work/sim"
input="$work/sim.bam"
adapters="$work/sim.adapters.fasta"

# Wall time of one command in seconds.
wall() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# One untimed run of each fills the page cache.
samtools view -@ "$threads" -1 -b -o "$work/samtools.bam" "$input"
"$bin/tarno" split -j "$threads" "$input" "$adapters" "$work/tarno.bam"

: > "$work/samtools.times"
: > "$work/tarno.times"
for _ in $(seq "$runs"); do
  wall samtools view -@ "$threads" -1 -b -o "$work/samtools.bam" "$input" >> "$work/samtools.times"
  wall "$bin/tarno" split -j "$threads" "$input" "$adapters" "$work/tarno.bam" >> "$work/tarno.times"
done

samtools_median=$(median < "$work/samtools.times")
tarno_median=$(median < "$work/tarno.times")
ratio=$(awk -v a="$tarno_median" -v b="$samtools_median" 'BEGIN { print a / b }')

printf 'input: %s reads, %s MB BAM with kinetics, %s segment reads; %s threads; %s runs each; load %s\n' \
  "$reads" "$(( $(stat -c %s "$input") / 1000000 ))" "$(samtools view -c "$work/tarno.bam")" "$threads" \
  "$runs" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'samtools view -@ %s -1 -b   median %.2f s  (%s)\n' "$threads" "$samtools_median" \
  "$(tr '\n' ' ' < "$work/samtools.times" | xargs printf '%.2f ')"
printf 'tarno split -j %s           median %.2f s  (%s)\n' "$threads" "$tarno_median" \
  "$(tr '\n' ' ' < "$work/tarno.times" | xargs printf '%.2f ')"
printf 'ratio tarno split / samtools: %.2f (goal: at most 1.20, stretch 1.10)\n' "$ratio"

# Peak memory must not grow with the number of reads: reads stream through a bounded queue.
for n in $memory_reads; do
  simulate "$n" "$work/mem$n"
  /usr/bin/time -f "%M" -o "$work/mem$n.rss" "$bin/tarno" split -j "$threads" "$work/mem$n.bam" \
    "$work/mem$n.adapters.fasta" "$work/mem$n.out.bam" >/dev/null 2>&1
  printf 'peak memory of tarno split -j %s on %s reads: %s MB\n' "$threads" "$n" \
    "$(( $(cat "$work/mem$n.rss") / 1024 ))"
  rm -f "$work/mem$n"*
done
