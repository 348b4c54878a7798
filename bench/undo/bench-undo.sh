#!/usr/bin/env bash
# bench-undo: splits simulated reads once (untimed), then times `tarno undo -j T` on the split
# output, writing new files and replacing its last run's, against its floor, alternating the three:
# the floor is plain copies, one after the other, of the two files undo reads (the segment reads and
# their non-passing companion), each `samtools view -@ T -1 -b`. The inputs are those of
# bench-split (timing.sh): clean arrays, and reads with errors and dropped adapters, about 40 % of
# which go to the non-passing file. Then, on the second, undo's peak memory per input size and its
# threads, CPU use and bytes read at a few thread counts (it reads the segment reads once and the
# non-passing companion twice at best).
# Installed as build/bin/bench-undo; run by `make bench`; run-floors runs it with bench-split.
#   READS (default 2000, 0 skips the timing), THREADS (default 4; the -j of every row and the -@
#   of samtools), RUNS (default 5) tune the timing;
#   CORES (default: none) pins every command to those cores, for example 0-3 (taskset -c);
#   MEMORY_READS (default "1000 3000", "" skips) the sizes of the memory rows, for example
#   "1000 3000 10000 30000" (30,000 reads are 5.0 GB of split output);
#   SIMULATED (default: none) a folder keeping the memory rows' simulated reads for another run;
#   THREAD_CHECK (default "1 4 8", "" skips) the thread counts whose threads, CPU, wall time and
#   bytes read are shown.
set -euo pipefail

bin=$(cd "$(dirname "$0")" && pwd)
memory_reads=${MEMORY_READS-1000 3000}
thread_check=${THREAD_CHECK-1 4 8}
default_threads=4
. "$bin/timing.sh" bench-undo 2000 tarno simulate-reads

# split_sample COUNT OPTIONS: simulated reads split into $work/seg.bam and
# $work/seg.non_passing.bam.
split_sample() {
  # shellcheck disable=SC2086 # the options are words
  "$bin/simulate-reads" --reads "$1" $2 "$work/sim" >/dev/null
  split_input "$work/sim"
  rm -f "$work"/sim.*
}

# split_input PREFIX: PREFIX.bam split into $work/seg.bam and $work/seg.non_passing.bam.
split_input() {
  "$bin/tarno" split -j "$threads" "$1.bam" "$1.adapters.fasta" "$work/seg.bam" \
    >/dev/null 2>"$work/stderr" || fail tarno split
}

copy_inputs() { samtools_copies "$work/seg.bam" "$work/seg.non_passing.bam"; }
copy_inputs_clear() { rm -f "$work"/copy*.bam; }
undo_run() { "${pin[@]}" "$bin/tarno" undo -j "$threads" "$work/seg.bam" "$work/undo.bam"; }
undo_run_clear() { rm -f "$work/undo.bam" "$work/undo.bam.vki"; }
# The same run over the outputs of the last one.
undo_replacing() { undo_run; }

print_machine
[ "$reads" = 0 ] || printf '%s reads, %s threads, %s runs of each, alternating, after one untimed run\n' \
  "$reads" "$threads" "$runs"
for kind in clean_arrays with_faults; do
  [ "$reads" != 0 ] || break
  split_sample "$reads" "${!kind}"
  time_alternately undo_run undo_replacing copy_inputs
  printf '%s: undo read %s MB (%s segment reads, %s non-passing reads) and wrote %s reads (%s MB)\n' \
    "$kind" "$(( $(bytes "$work/seg.bam" "$work/seg.non_passing.bam") / 1000000 ))" \
    "$(samtools view -c "$work/seg.bam")" "$(samtools view -c "$work/seg.non_passing.bam")" \
    "$(samtools view -c "$work/undo.bam")" "$(( $(bytes "$work/undo.bam") / 1000000 ))"
  print_timing copy_inputs "samtools view -@ $threads -1 -b of both inputs"
  print_timing undo_run "tarno undo -j $threads, new files"
  print_timing undo_replacing "tarno undo -j $threads, replacing files"
  print_ratio undo_run copy_inputs "ratio undo / copies of its inputs:" "at most 0.50"
  print_ratio undo_replacing undo_run "ratio undo replacing / new files:" "at most 1.10"
done

# Threads, CPU use and bytes read per -j (on the last input): -j sets the worker threads, and every
# BAM reader and writer has threads of its own besides.
[ "$reads" = 0 ] || printf 'the least undo can read: %s MB (the segment reads once, the non-passing reads twice)\n' \
  "$(( $(bytes "$work/seg.bam" "$work/seg.non_passing.bam" "$work/seg.non_passing.bam") / 1000000 ))"
[ "$reads" = 0 ] || for j in $thread_check; do
  undo_run_clear
  print_resources "tarno undo -j $j" "$bin/tarno" undo -j "$j" "$work/seg.bam" "$work/undo.bam"
done
rm -f "$work"/seg.* "$work"/undo.* "$work"/copy*

# Peak memory per input size: ZMW groups stream through a bounded queue, so it levels off.
for n in $memory_reads; do
  input=$(faults_input "$n")
  split_input "$input"
  drop_input "$input"
  print_resources \
    "tarno undo -j $threads, with_faults, $n reads ($(( $(bytes "$work/seg.bam" "$work/seg.non_passing.bam") / 1000000 )) MB in)" \
    "$bin/tarno" undo -j "$threads" "$work/seg.bam" "$work/undo.bam"
  rm -f "$work"/seg.* "$work"/undo.*
done
