# timing.sh: what the bench-* scripts share, sourced from the bin folder they run in:
#   . "$bin/timing.sh" NAME DEFAULT_READS TOOL...
# Reads READS (default DEFAULT_READS), THREADS (default $default_threads when the script set it,
# else 8) and RUNS (default 5) from the environment into reads, threads and runs; CORES, a core
# list for `taskset -c` (for example 0-3; default: none), into pin, the words every timed or
# measured command (tarno and samtools alike) starts with; SIMULATED (default: none), a folder
# where the inputs of the memory rows are kept from run to run (see faults_input). Stops with a
# message naming NAME when a TOOL of the bin folder is not built or samtools, python3 or (with
# CORES) taskset is not installed; makes the work folder $work, removed on exit.

bench_name=$1
reads=${READS:-$2}
threads=${THREADS:-${default_threads:-8}}
runs=${RUNS:-5}
shift 2
for tool in "$@"; do
  [ -x "$bin/$tool" ] || { echo "$bench_name: $bin/$tool is not built" >&2; exit 1; }
done
pin=()
[ -z "${CORES:-}" ] || pin=(taskset -c "$CORES")
for tool in samtools python3 ${pin[0]:-}; do
  command -v "$tool" >/dev/null || { echo "$bench_name: $tool is not installed" >&2; exit 1; }
done
simulated=${SIMULATED:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/$bench_name.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Stops the benchmark after COMMAND failed, with its error output.
fail() {
  echo "$bench_name: failed: $*" >&2
  cat "$work/stderr" >&2
  exit 1
}

# timed COMMAND...: runs a command or a function of the calling script in this shell, output
# discarded, and prints "WALL CPU": its wall seconds and the user + system CPU seconds of the
# programs it ran (bash's `times`, which counts every child waited for).
timed() {
  local start=$EPOCHREALTIME
  times > "$work/cpu.before"
  "$@" >/dev/null 2>"$work/stderr" || fail "$@"
  times > "$work/cpu.after"
  awk -v wall="$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }')" '
    function seconds(t) { split(t, p, "m"); return p[1] * 60 + p[2] }
    FNR == 2 { cpu[FILENAME] = seconds($1) + seconds($2) }
    END { printf "%.3f %.3f\n", wall, cpu[ARGV[2]] - cpu[ARGV[1]] }' "$work/cpu.before" "$work/cpu.after"
}

# measure_run PROGRAM ARGS...: runs one program, output discarded, and prints "WALL CPU PEAK_KB
# PEAK_THREADS READ_BYTES": wall and user + system CPU seconds and peak resident kB (wait4's
# figures, the ones /usr/bin/time prints), the most threads /proc/PID/task held in samples 5 ms
# apart, and the bytes its read calls returned ("rchar" of /proc/PID/io, read once it has ended and
# before it is reaped). python3 stands in for /usr/bin/time, which a fresh machine may lack; it
# comes with the test dependencies (pysam).
measure_run() {
  python3 -c '
import os, subprocess, sys, time
start = time.monotonic()
child = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
threads = 0
while True:
    try:
        threads = max(threads, len(os.listdir(f"/proc/{child.pid}/task")))
    except OSError:
        pass
    if os.waitid(os.P_PID, child.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT):
        break
    time.sleep(0.005)
wall = time.monotonic() - start
with open(f"/proc/{child.pid}/io") as io:
    read_bytes = next(int(line.split()[1]) for line in io if line.startswith("rchar:"))
pid, status, usage = os.wait4(child.pid, 0)
child.returncode = os.waitstatus_to_exitcode(status)
if child.returncode != 0:
    sys.exit(f"failed with status {child.returncode}: {sys.argv[1:]}")
print(f"{wall:.3f} {usage.ru_utime + usage.ru_stime:.3f} {usage.ru_maxrss} {threads} {read_bytes}")
' "$@"
}

# simulate-reads options of the two inputs of bench-split and bench-undo, 15-20 kb reads with
# kinetics: clean arrays of 16 adapters; and the same with errors (1 % per base), reads missing
# their first, their last or an internal adapter, reads of random bases and reads of low rq (which
# split drops), which sends about 40 % of the reads to the non-passing file.
clean_arrays="--adapters 16 --insert-min-len 1000 --insert-max-len 1300 --kinetics --seed 7"
with_faults="$clean_arrays --substitution-rate 0.005 --insertion-rate 0.0025 --deletion-rate 0.0025
  --drop-first-fraction 0.1 --drop-last-fraction 0.1 --drop-internal-fraction 0.2 --random-fraction 0.05
  --low-rq-fraction 0.1"

# Bytes of the files together.
bytes() { stat -c %s "$@" | awk '{ s += $1 } END { printf "%.0f\n", s }'; }

# print_resources LABEL PROGRAM ARGS...: one run of PROGRAM: the most threads it held, its wall and
# CPU seconds, its CPU use in per cent of one core, its peak memory and the MB it read.
print_resources() {
  local label=$1 wall cpu peak_kb peak_threads read_bytes
  shift
  read -r wall cpu peak_kb peak_threads read_bytes < <(measure_run "${pin[@]}" "$@")
  printf '%s: at most %s threads, %.2f s wall, %.2f s CPU (%.0f %% CPU), peak memory %s MiB, read %s MB\n' "$label" \
    "$peak_threads" "$wall" "$cpu" "$(awk -v c="$cpu" -v w="$wall" 'BEGIN { print 100 * c / w }')" \
    "$(( peak_kb / 1024 ))" "$(( read_bytes / 1000000 ))"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Copies each BAM file with `samtools view -@ $threads -1 -b`, one after the other: the floor
# for a tool that has to read or write those bytes.
samtools_copies() {
  local file i=0
  for file in "$@"; do
    "${pin[@]}" samtools view -@ "$threads" -1 -b -o "$work/copy$i.bam" "$file" || return
    i=$((i + 1))
  done
}

# time_alternately NAME...: runs the functions NAME... once each untimed (page cache), then
# $runs rounds of all of them in turn, and keeps each run's "WALL CPU" in $work/NAME.times. Before
# each run of NAME, untimed, the function NAME_clear removes what NAME's last run wrote, where the
# script has one, so that the run writes new files; a NAME without one writes over its last run's
# files, as a user's second run does. Then `sync`, also untimed: no run pays for writing out the
# files of the run before it, nor finds them half written out.
time_alternately() {
  local name
  for name in "$@"; do
    "$name" >/dev/null 2>"$work/stderr" || fail "$name"
    : > "$work/$name.times"
  done
  for _ in $(seq "$runs"); do
    for name in "$@"; do
      ! declare -F "${name}_clear" >/dev/null || "${name}_clear"
      sync
      timed "$name" >> "$work/$name.times"
    done
  done
}

# Median wall or CPU seconds (COLUMN 1 or 2) of the runs of function NAME.
median_of() { cut -d' ' -f"$2" "$work/$1.times" | median; }

# print_timing NAME LABEL: LABEL, the median wall and CPU seconds of NAME's runs and every wall.
print_timing() {
  printf '  %-44s median %6.2f s wall %6.2f s CPU  (walls: %s)\n' "$2" "$(median_of "$1" 1)" \
    "$(median_of "$1" 2)" "$(cut -d' ' -f1 "$work/$1.times" | xargs printf '%.2f ')"
}

# print_ratio NAME FLOOR LABEL GOAL: LABEL, the ratios of the median wall and CPU seconds of
# NAME's runs and FLOOR's, and the GOAL for the wall ratio.
print_ratio() {
  printf '  %-44s %.2f wall, %.2f CPU (goal: %s)\n' "$3" \
    "$(awk -v a="$(median_of "$1" 1)" -v b="$(median_of "$2" 1)" 'BEGIN { print a / b }')" \
    "$(awk -v a="$(median_of "$1" 2)" -v b="$(median_of "$2" 2)" 'BEGIN { print a / b }')" "$4"
}

# One line naming the commit tarno was built from, the machine and its load, for the figures
# below it.
print_machine() {
  printf 'tarno commit %s; %s processors, %s; load %s; %s\n' \
    "$("$bin/tarno" --version | sed -n 's/^ *tarno *: .*(commit \(.*\))$/\1/p')" "$(nproc)" \
    "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)" "$(cut -d' ' -f1-3 /proc/loadavg)" \
    "$([ -n "${CORES:-}" ] && echo "every command on cores $CORES (taskset -c $CORES)" || echo "not pinned")"
}

# faults_input COUNT: simulates COUNT reads of the with_faults kind and prints the prefix of their
# files (PREFIX.bam, PREFIX.adapters.fasta). With SIMULATED set they are kept there and made only
# when missing (the simulation is seeded, so the same reads), which spares the second script of a
# pair the longest step at large sizes; else they are in $work, for drop_input to remove.
faults_input() {
  local prefix=${simulated:-$work}/with_faults.$1
  # Made under another name and renamed, the BAM file last, so that a stopped run leaves none
  # that looks whole.
  if [ ! -s "$prefix.bam" ]; then
    # shellcheck disable=SC2086 # the options are words
    "$bin/simulate-reads" --reads "$1" $with_faults "$prefix.part" >/dev/null 2>"$work/stderr" ||
      fail simulate-reads
    rm -f "$prefix".part.reads.fasta "$prefix".part.truth.tsv
    mv "$prefix.part.adapters.fasta" "$prefix.adapters.fasta"
    mv "$prefix.part.bam" "$prefix.bam"
  fi
  echo "$prefix"
}

# drop_input PREFIX: removes the files of faults_input unless they are kept in SIMULATED.
drop_input() { [ -n "$simulated" ] || rm -f "$1".*; }

# Times the command "$@" against `samtools view -@ $threads -1 -b` of INPUT, alternating, and
# prints both and their ratio against GOAL: print_against_samtools NAME GOAL INPUT COMMAND...
print_against_samtools() {
  local name=$1 goal=$2 input=$3
  shift 3
  tool_command=("$@")
  copy_input() { samtools_copies "$input"; }
  run_tool() { "${tool_command[@]}"; }
  time_alternately copy_input run_tool
  print_timing copy_input "samtools view -@ $threads -1 -b"
  print_timing run_tool "$name -j $threads"
  print_ratio run_tool copy_input "ratio $name / samtools:" "$goal"
}
