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
memory_reads=${MEMORY_READS-1000 4000}
. "$bin/timing.sh" bench-split 2000 tarno simulate-reads
[ -x /usr/bin/time ] || { echo "bench-split: /usr/bin/time is not installed" >&2; exit 1; }

simulate() {
  "$bin/simulate-reads" --reads "$1" --adapters 16 --insert-min-len 1000 --insert-max-len 1300 \
    --kinetics --seed 7 "$2" >/dev/null
}

simulate "$reads" "$work/sim"
input="$work/sim.bam"
adapters="$work/sim.adapters.fasta"

time_against_samtools "$input" "$bin/tarno" split -j "$threads" "$input" "$adapters" "$work/tarno.bam"

printf 'input: %s reads, %s MB BAM with kinetics, %s segment reads; %s threads; %s runs each; load %s\n' \
  "$reads" "$(( $(stat -c %s "$input") / 1000000 ))" "$(samtools view -c "$work/tarno.bam")" "$threads" \
  "$runs" "$(cut -d' ' -f1-3 /proc/loadavg)"
print_timings "tarno split" "at most 1.20, stretch 1.10"

# Peak memory must not grow with the number of reads: reads stream through a bounded queue.
for n in $memory_reads; do
  simulate "$n" "$work/mem$n"
  /usr/bin/time -f "%M" -o "$work/mem$n.rss" "$bin/tarno" split -j "$threads" "$work/mem$n.bam" \
    "$work/mem$n.adapters.fasta" "$work/mem$n.out.bam" >/dev/null 2>&1
  printf 'peak memory of tarno split -j %s on %s reads: %s MB\n' "$threads" "$n" \
    "$(( $(cat "$work/mem$n.rss") / 1024 ))"
  rm -f "$work/mem$n"*
done
