#!/usr/bin/env bash
# bench-split: times `tarno split -j T`, writing new files and replacing its last run's, against
# two floors, alternating all four: a plain copy of its input and plain copies of the two BAM files
# it writes (segment reads and non-passing reads), each `samtools view -@ T -1 -b`. Two inputs
# (timing.sh): clean arrays, and reads with errors and dropped adapters, about 40 % of which go to
# the non-passing file. Then, on the second, the peak memory of split per input size, and its
# threads and CPU use at a few thread counts.
# Installed as build/bin/bench-split; run by `make bench`; run-floors runs it with bench-undo.
#   READS (default 2000, 0 skips the timing), THREADS (default 8; the -j of every row and the -@
#   of samtools), RUNS (default 5) tune the timing;
#   CORES (default: none) pins every command to those cores, for example 0-3 (taskset -c);
#   MEMORY_READS (default "1000 3000", "" skips) the sizes of the memory rows, for example
#   "1000 3000 10000 30000" (30,000 reads are 3.8 GB of input and 5.0 GB of output);
#   SIMULATED (default: none) a folder keeping the memory rows' inputs for another run;
#   THREAD_CHECK (default "1 4", "" skips) the thread counts whose threads and CPU are shown.
set -euo pipefail

bin=$(cd "$(dirname "$0")" && pwd)
memory_reads=${MEMORY_READS-1000 3000}
thread_check=${THREAD_CHECK-1 4}
. "$bin/timing.sh" bench-split 2000 tarno simulate-reads

# simulate COUNT PREFIX OPTIONS: simulated reads in PREFIX.bam, adapters in PREFIX.adapters.fasta.
simulate() {
  # shellcheck disable=SC2086 # the options are words
  "$bin/simulate-reads" --reads "$1" $3 "$2" >/dev/null
}

copy_input() { samtools_copies "$work/sim.bam"; }
copy_outputs() { samtools_copies "$work/out.bam" "$work/out.non_passing.bam"; }
split_run() { "${pin[@]}" "$bin/tarno" split -j "$threads" "$work/sim.bam" "$work/sim.adapters.fasta" "$work/out.bam"; }
# The same run over the outputs of the last one: the older files are kept until the new set is in
# place, then removed.
split_replacing() { split_run; }
copy_input_clear() { rm -f "$work"/copy*.bam; }
copy_outputs_clear() { rm -f "$work"/copy*.bam; }
split_run_clear() { rm -f "$work"/out.*; }

print_machine
[ "$reads" = 0 ] || printf '%s reads, %s threads, %s runs of each, alternating, after one untimed run\n' \
  "$reads" "$threads" "$runs"
for kind in clean_arrays with_faults; do
  [ "$reads" != 0 ] || break
  simulate "$reads" "$work/sim" "${!kind}"
  time_alternately split_run split_replacing copy_input copy_outputs
  printf '%s: %s MB in; split wrote %s MB (%s times its input): %s segment reads, %s non-passing reads\n' \
    "$kind" "$(( $(bytes "$work/sim.bam") / 1000000 ))" \
    "$(( $(bytes "$work/out.bam" "$work/out.non_passing.bam") / 1000000 ))" \
    "$(awk -v a="$(bytes "$work/out.bam" "$work/out.non_passing.bam")" -v b="$(bytes "$work/sim.bam")" \
      'BEGIN { printf "%.2f", a / b }')" \
    "$(samtools view -c "$work/out.bam")" "$(samtools view -c "$work/out.non_passing.bam")"
  print_timing copy_input "samtools view -@ $threads -1 -b of the input"
  print_timing copy_outputs "samtools view -@ $threads -1 -b of both outputs"
  print_timing split_run "tarno split -j $threads, new files"
  print_timing split_replacing "tarno split -j $threads, replacing files"
  print_ratio split_run copy_input "ratio split / copy of the input:" "none"
  print_ratio split_run copy_outputs "ratio split / copies of its outputs:" "at most 0.65"
  print_ratio split_replacing split_run "ratio split replacing / new files:" "at most 1.10"
done

# Threads and CPU use per -j (on the last input): -j sets the worker threads, and every BAM
# reader and writer has threads of its own besides.
[ "$reads" = 0 ] || for j in $thread_check; do
  split_run_clear
  print_resources "tarno split -j $j" "$bin/tarno" split -j "$j" "$work/sim.bam" "$work/sim.adapters.fasta" \
    "$work/out.bam"
done
rm -f "$work"/sim.* "$work"/out.* "$work"/copy*

# Peak memory per input size: reads stream through a bounded queue, so it levels off.
for n in $memory_reads; do
  input=$(faults_input "$n")
  print_resources "tarno split -j $threads, with_faults, $n reads ($(( $(bytes "$input.bam") / 1000000 )) MB)" \
    "$bin/tarno" split -j "$threads" "$input.bam" "$input.adapters.fasta" "$work/mem.out.bam"
  rm -f "$work"/mem.out.*
  drop_input "$input"
done
