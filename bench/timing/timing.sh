# timing.sh: what the bench-* scripts share, sourced from the bin folder they run in:
#   . "$bin/timing.sh" NAME DEFAULT_READS TOOL...
# Reads READS (default DEFAULT_READS), THREADS (default 8) and RUNS (default 5) from the
# environment into reads, threads and runs; stops with a message naming NAME when a TOOL of the
# bin folder is not built or samtools is not installed; makes the work folder $work, removed on
# exit.

bench_name=$1
reads=${READS:-$2}
threads=${THREADS:-8}
runs=${RUNS:-5}
shift 2
for tool in "$@"; do
  [ -x "$bin/$tool" ] || { echo "$bench_name: $bin/$tool is not built" >&2; exit 1; }
done
command -v samtools >/dev/null || { echo "$bench_name: samtools is not installed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/$bench_name.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Wall time of one command in seconds.
wall() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Times the command "$@" against `samtools view -@ $threads -1 -b` of INPUT (a plain BAM copy,
# the floor for any tool that reads and writes the same bases): one untimed run of each fills
# the page cache, then $runs runs of each, alternating. Sets samtools_median and tool_median.
time_against_samtools() {
  local input=$1
  shift
  samtools view -@ "$threads" -1 -b -o "$work/samtools.bam" "$input"
  "$@" >/dev/null
  : > "$work/samtools.times"
  : > "$work/tool.times"
  for _ in $(seq "$runs"); do
    wall samtools view -@ "$threads" -1 -b -o "$work/samtools.bam" "$input" >> "$work/samtools.times"
    wall "$@" >> "$work/tool.times"
  done
  samtools_median=$(median < "$work/samtools.times")
  tool_median=$(median < "$work/tool.times")
}

# Prints the medians and every run of the last time_against_samtools, the timed command named
# NAME (shown with its thread count), and their ratio with its GOAL.
print_timings() {
  local name=$1 goal=$2
  printf '%-26s median %.2f s  (%s)\n' "samtools view -@ $threads -1 -b" "$samtools_median" \
    "$(tr '\n' ' ' < "$work/samtools.times" | xargs printf '%.2f ')"
  printf '%-26s median %.2f s  (%s)\n' "$name -j $threads" "$tool_median" \
    "$(tr '\n' ' ' < "$work/tool.times" | xargs printf '%.2f ')"
  printf 'ratio %s / samtools: %.2f (goal: %s)\n' "$name" \
    "$(awk -v a="$tool_median" -v b="$samtools_median" 'BEGIN { print a / b }')" "$goal"
}
