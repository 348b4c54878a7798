#!/usr/bin/env bash
# run-floors: split and undo against their samtools floors and their peak memory by input size,
# in one command. Runs bench-split and bench-undo at -j 4 (THREADS) with every command pinned to
# cores 0-3 (CORES, taskset -c): split against `samtools view -@ 4 -1 -b` copies of the two BAM
# files it writes, undo against the same copies of its two inputs, on both inputs of timing.sh;
# then, one size at a time, the peak memory of split and of undo (which undoes that split's
# output) on the input with faults, the simulated reads shared by the two scripts and removed
# before the next size. Not named bench-*, so `make bench` leaves it out: 100,000 reads take
# about 6 minutes to simulate, 12.5 GB of input and 16.5 GB of split output (and undo writes
# about as much again) at once in TMPDIR (default /tmp).
#   MEMORY_READS (default "10000 30000 100000") the sizes; READS, RUNS as in bench-split.
# Installed as build/bin/run-floors.
set -euo pipefail

bin=$(cd "$(dirname "$0")" && pwd)
export THREADS=${THREADS:-4} CORES=${CORES-0-3}
sizes=${MEMORY_READS-10000 30000 100000}

MEMORY_READS= THREAD_CHECK= "$bin/bench-split"
MEMORY_READS= THREAD_CHECK= "$bin/bench-undo"

kept=$(mktemp -d "${TMPDIR:-/tmp}/run-floors.XXXXXX")
trap 'rm -rf "$kept"' EXIT
for n in $sizes; do
  READS=0 MEMORY_READS=$n SIMULATED=$kept "$bin/bench-split"
  READS=0 MEMORY_READS=$n SIMULATED=$kept "$bin/bench-undo"
  rm -f "$kept"/*
done
