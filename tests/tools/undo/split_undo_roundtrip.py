#!/usr/bin/python3
"""undo(split(x)) gives x back, checked with pysam, a BAM reader independent of tarno.

For simulated reads (by strand, with kinetics and per-base tags; 8-bit codes, frame counts, and
no qualities; some forward strands turned into random bases so that split writes them whole while
their reverse strands are split): every read that passed the read-quality filter and whose strand split wrote as
segment reads comes back with its name, bases, qualities and per-base tags (values and types);
every read split wrote whole to the non-passing file comes back as that copy without "di" (equal to
the read in everything); reads
below the filter are in neither. Usage: split_undo_roundtrip.py BIN_DIR
"""

import os
import random
import subprocess
import sys
import tempfile

import pysam

pysam.set_verbosity(0)  # no warnings about BAM indexes, which these files do not need

PER_BASE_TAGS = ["ip", "pw", "fi", "fp", "ri", "rp", "dq", "iq", "mq", "sq", "dt", "st"]
MIN_RQ = 0.99  # split's default

CASES = {
    "codes": ["--kinetics", "--per-base-tags"],
    "frames": ["--kinetics", "--kinetics-codec", "Frames", "--per-base-tags"],
    "no-qualities": ["--kinetics", "--no-qualities"],
}


def run(*command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit(f"{' '.join(command)} failed ({result.returncode}):\n{result.stderr}")


def tags(record):
    found = {}
    for tag in PER_BASE_TAGS:
        if record.has_tag(tag):
            value, kind = record.get_tag(tag, with_value_type=True)
            if kind == "B":
                found[tag] = (value.typecode, list(value))
            else:
                found[tag] = (kind, value)
    return found


def content(record):
    every = {tag: record.get_tag(tag, with_value_type=True) for tag, _ in record.get_tags()}
    for tag, (value, kind) in list(every.items()):
        if kind == "B":
            every[tag] = (value.typecode, list(value))
    qualities = None if record.query_qualities is None else list(record.query_qualities)
    return record.query_name, record.query_sequence, qualities, every


def records(path):
    with pysam.AlignmentFile(path, "rb", check_sq=False) as bam:
        return list(bam)


def strand_key(name):
    """The read a segment or non-passing read came from: its name without the query range."""
    return name.rsplit("/", 1)[0] if "/" in name else name


def check(bin_dir, work, name, options):
    prefix = os.path.join(work, name)
    run(f"{bin_dir}/simulate-reads", "--reads", "40", "--adapters", "4", "--insert-min-len", "200",
        "--insert-max-len", "400", "--by-strand", "--low-rq-fraction", "0.1",
        "--drop-internal-fraction", "0.2", "--random-fraction", "0.05", "--seed", "11", *options, prefix)
    # Every fifth forward strand becomes random bases without adapters, which split writes whole to
    # the non-passing file while the reverse strand of the same ZMW is split.
    randomized = prefix + ".mixed.bam"
    generator = random.Random(5)
    with pysam.AlignmentFile(prefix + ".bam", "rb", check_sq=False) as source, \
            pysam.AlignmentFile(randomized, "wb", template=source) as target:
        for index, record in enumerate(source):
            if index % 10 == 0 and record.query_name.endswith("/fwd"):
                qualities = record.query_qualities
                record.query_sequence = "".join(generator.choice("ACGT") for _ in range(record.query_length))
                record.query_qualities = qualities
            target.write(record)
    segments = prefix + ".segments.bam"
    non_passing = prefix + ".segments.non_passing.bam"
    output = prefix + ".undo.bam"
    run(f"{bin_dir}/tarno", "split", "-j", "2", randomized, prefix + ".adapters.fasta", segments)
    run(f"{bin_dir}/tarno", "undo", "-j", "3", segments, output)

    originals = records(randomized)
    copies = {strand_key(r.query_name): r for r in records(non_passing)}
    split_keys = {strand_key(r.query_name) for r in records(segments)}
    undone = {r.query_name: r for r in records(output)}
    problems = []
    expected_count = 0
    stitched = 0
    for read in originals:
        key = read.query_name
        passed_filter = read.get_tag("rq") > MIN_RQ
        if key in copies:
            expected_count += 1
            # The whole read, given back its own read group and name and without "di".
            back = undone.get(read.query_name)
            if back is None or content(back) != content(read):
                problems.append(f"{read.query_name}: not the read copied whole from the non-passing file")
        elif key in split_keys:
            expected_count += 1
            stitched += 1
            if not passed_filter:
                problems.append(f"{read.query_name}: below the filter but split")
            back = undone.get(read.query_name)
            if back is None:
                problems.append(f"{read.query_name}: missing")
                continue
            if back.query_sequence != read.query_sequence:
                problems.append(f"{read.query_name}: bases differ")
            if (back.query_qualities is None) != (read.query_qualities is None) or (
                    read.query_qualities is not None and list(back.query_qualities) != list(read.query_qualities)):
                problems.append(f"{read.query_name}: qualities differ")
            if tags(back) != tags(read):
                problems.append(f"{read.query_name}: per-base tags differ")
        elif passed_filter:
            problems.append(f"{read.query_name}: passed the filter but is in neither split output")
    if len(undone) != expected_count:
        problems.append(f"undo wrote {len(undone)} reads, expected {expected_count}")
    # ZMWs with one strand stitched and the other copied back whole.
    by_zmw = {}
    for read in originals:
        if read.query_name in copies or read.query_name in split_keys:
            by_zmw.setdefault(read.query_name.split("/")[1], set()).add(read.query_name in copies)
    mixed = sum(1 for kinds in by_zmw.values() if kinds == {True, False})
    if stitched == 0 or len(copies) == 0 or mixed == 0:
        problems.append(f"the sample should hold stitched ({stitched}) and non-passing ({len(copies)}) reads, "
                        f"and ZMWs with one of each ({mixed})")
    print(f"{name}: {stitched} reads stitched back, {len(copies)} non-passing copies, "
          f"{mixed} ZMWs with one strand of each, {len(problems)} problems")
    return problems


def main():
    bin_dir = sys.argv[1]
    problems = []
    with tempfile.TemporaryDirectory(prefix="tarno-undo-roundtrip.") as work:
        for name, options in CASES.items():
            problems += [f"{name}: {p}" for p in check(bin_dir, work, name, options)]
    for problem in problems[:50]:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
