#!/usr/bin/python3
"""undo gives the reads back or stops with a clear error; checked on split's own output, with pysam.

Usage: undo_checks.py BIN_DIR CHECK, CHECK one of:
  damaged        segment BAMs damaged one way each: every one exits 1 naming the read, writing nothing
  sam-roundtrip  a segment BAM gone through SAM ("di" stored in 8 bits) gives the same reads back
  other-split    a non-passing companion from another split run is refused, naming both files
  subreads       SUBREAD reads (several per ZMW), with "qs"/"qe" or their range in their names alone, come
                 back with their names and ranges
  logs           the serial progress counts never repeat; "Zmws to stitch" counts ZMWs stitched
"""

import array
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

import msgpack
import pysam

pysam.set_verbosity(0)  # no warnings about BAM indexes, which these files do not need

MIN_RQ = 0.99  # split's default


def run(*command, expect=0):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != expect:
        raise SystemExit(f"{' '.join(command)} exited {result.returncode}, expected {expect}:\n{result.stderr}")
    return result


def records(path):
    with pysam.AlignmentFile(path, "rb", check_sq=False) as bam:
        return list(bam)


def write_bam(path, template, reads):
    with pysam.AlignmentFile(path, "wb", header=template) as bam:
        for read in reads:
            bam.write(read)


def header_of(path):
    with pysam.AlignmentFile(path, "rb", check_sq=False) as bam:
        return bam.header.to_dict()


def strand_key(name):
    return name.rsplit("/", 1)[0]


def simulate_and_split(bin_dir, work, name, *options):
    prefix = os.path.join(work, name)
    run(f"{bin_dir}/simulate-reads", "--adapters", "4", "--insert-min-len", "150", "--insert-max-len", "300",
        *options, prefix)
    return prefix


def split(bin_dir, bam, adapters, segments):
    run(f"{bin_dir}/tarno", "split", "-j", "2", bam, adapters, segments)


def indexed_copy(bin_dir, source, target):
    """`source` written again as `target` with its .vki, as split writes its files."""
    run(f"{bin_dir}/bam-roundtrip", source, target)


def undo_output(bin_dir, segments, output, *options):
    run(f"{bin_dir}/tarno", "undo", *options, segments, output)
    return records(output)


def ordinary_split(bin_dir, work):
    prefix = simulate_and_split(bin_dir, work, "sim", "--reads", "60", "--by-strand", "--kinetics",
                                "--per-base-tags", "--drop-internal-fraction", "0.1", "--seed", "3")
    segments = os.path.join(work, "seg.bam")
    split(bin_dir, prefix + ".bam", prefix + ".adapters.fasta", segments)
    return segments


def copy_companion(source_segments, target_dir):
    for suffix in ("non_passing.bam", "non_passing.bam.vki"):
        shutil.copy(source_segments[:-len("bam")] + suffix, os.path.join(target_dir, "seg." + suffix))


# ---- damaged segment BAMs ----

def payload(read):
    return msgpack.unpackb(bytes(read.get_tag("ds")), raw=False)


def set_payload(read, value):
    read.set_tag("ds", array.array("B", msgpack.packb(value)))


def edit_flank(index, side, change):
    def damage(reads, target):
        read = target[index]
        value = payload(read)
        change(value[side][0])
        set_payload(read, value)
        return reads
    return damage


def nil_payload(index):
    def damage(reads, target):
        target[index].set_tag("ds", array.array("B", [0xC0]))
        return reads
    return damage


def drop(index):
    def damage(reads, target):
        return [r for r in reads if r is not target[index]]
    return damage


def twice(index):
    def damage(reads, target):
        at = reads.index(target[index])
        return reads[:at + 1] + [target[index]] + reads[at + 1:]
    return damage


def set_di(index, value, kind):
    def damage(reads, target):
        if value is None:
            target[index].set_tag("di", None)
        else:
            target[index].set_tag("di", value, value_type=kind)
        return reads
    return damage


def far_away(piece):
    length = piece["qe"] - piece["qs"]
    piece["qs"] = 10 ** 9
    piece["qe"] = 10 ** 9 + length


DAMAGES = [
    ("a middle segment removed", drop(1)),
    ("a segment written twice", twice(1)),
    ("the first segment's payload nil", nil_payload(0)),
    ("a middle segment's payload nil", nil_payload(1)),
    ("the last segment's payload nil", nil_payload(-1)),
    ("a flank moved to 10^9", edit_flank(0, "right", far_away)),
    ("a flank whose qs is 10^9", edit_flank(0, "right", lambda piece: piece.update(qs=10 ** 9))),
    ("a flank whose dq is one character", edit_flank(1, "right", lambda piece: piece.update(dq="I"))),
    ("a segment without di", set_di(1, None, None)),
    ("a segment whose di is text", set_di(0, "0", "Z")),
    ("two segments with one number", set_di(2, 1, "i")),
    ("a non-passing read among the segments", set_di(1, -1, "i")),
]


def check_damaged(bin_dir, work):
    segments = ordinary_split(bin_dir, work)
    reads = records(segments)
    by_key = {}
    for read in reads:
        by_key.setdefault(strand_key(read.query_name), []).append(read)
    # A read of at least three segment reads, not the first of the file.
    key = next(k for k, v in list(by_key.items())[2:] if len(v) >= 3)
    problems = []

    def expect_refused(what, case_dir, name):
        output = os.path.join(case_dir, "out.bam")
        result = subprocess.run([f"{bin_dir}/tarno", "undo", "-j", "2", os.path.join(case_dir, "seg.bam"), output],
                                capture_output=True, text=True)
        if result.returncode != 1:
            problems.append(f"{what}: exit {result.returncode}, expected 1")
        elif name not in result.stderr:
            problems.append(f"{what}: the error does not name {name}:\n{result.stderr}")
        if os.path.exists(output) or os.path.exists(output + ".vki"):
            problems.append(f"{what}: an output was left")

    for number, (what, damage) in enumerate(DAMAGES):
        case_dir = os.path.join(work, f"case{number}")
        os.mkdir(case_dir)
        copied = records(segments)
        target = [r for r in copied if strand_key(r.query_name) == key]
        damaged = damage(copied, target)
        write_bam(os.path.join(case_dir, "plain.bam"), header_of(segments), damaged)
        indexed_copy(bin_dir, os.path.join(case_dir, "plain.bam"), os.path.join(case_dir, "seg.bam"))
        copy_companion(segments, case_dir)
        expect_refused(what, case_dir, key)

    # Two splits of the same reads merged: every read's segments come twice.
    case_dir = os.path.join(work, "merged")
    os.mkdir(case_dir)
    run("samtools", "cat", "-o", os.path.join(case_dir, "plain.bam"), segments, segments)
    indexed_copy(bin_dir, os.path.join(case_dir, "plain.bam"), os.path.join(case_dir, "seg.bam"))
    copy_companion(segments, case_dir)
    first = reads[0].query_name.split("/")
    expect_refused("two splits merged with samtools cat", case_dir, f"{first[0]}/{first[1]}")

    # Two splits of other reads joined, with the first one's index and companion: the segment reads
    # after the index's last row would never be read.
    case_dir = os.path.join(work, "joined")
    os.mkdir(case_dir)
    later = simulate_and_split(bin_dir, work, "later", "--reads", "20", "--by-strand", "--first-hole", "1000",
                               "--seed", "4")
    later_segments = os.path.join(work, "later.seg.bam")
    split(bin_dir, later + ".bam", later + ".adapters.fasta", later_segments)
    joined = os.path.join(case_dir, "seg.bam")
    run("samtools", "cat", "-o", joined, segments, later_segments)
    shutil.copy(segments + ".vki", joined + ".vki")
    copy_companion(segments, case_dir)
    expect_refused("two splits joined with samtools cat, the first one's index beside them", case_dir,
                   f"records after the last row of its index ({len(reads)} rows)")
    return problems


# ---- a SAM round trip ----

def check_sam_roundtrip(bin_dir, work):
    segments = ordinary_split(bin_dir, work)
    expected = [r.to_string() for r in undo_output(bin_dir, segments, os.path.join(work, "direct.bam"))]
    sam_dir = os.path.join(work, "sam")
    os.mkdir(sam_dir)
    plain = os.path.join(sam_dir, "plain.bam")
    view = subprocess.run(["samtools", "view", "-h", segments], capture_output=True, check=True)
    subprocess.run(["samtools", "view", "-b", "-o", plain, "-"], input=view.stdout, check=True)
    if records(plain)[0].get_tag("di", with_value_type=True)[1] == "i":
        return ["the SAM round trip should store di in fewer bits"]
    indexed_copy(bin_dir, plain, os.path.join(sam_dir, "seg.bam"))
    copy_companion(segments, sam_dir)
    got = [r.to_string() for r in undo_output(bin_dir, os.path.join(sam_dir, "seg.bam"),
                                               os.path.join(sam_dir, "out.bam"))]
    if got != expected:
        differing = sum(1 for a, b in zip(got, expected) if a != b)
        return [f"after a SAM round trip undo gives {len(got)} reads ({differing} differ), expected {len(expected)}"]
    return []


# ---- a companion of another split ----

def check_other_split(bin_dir, work):
    segments = ordinary_split(bin_dir, work)
    other = simulate_and_split(bin_dir, work, "other", "--reads", "30", "--by-strand", "--seed", "4",
                               "--drop-internal-fraction", "0.3")
    other_segments = os.path.join(work, "other.seg.bam")
    split(bin_dir, other + ".bam", other + ".adapters.fasta", other_segments)
    copy_companion(other_segments, work)
    output = os.path.join(work, "out.bam")
    result = run(f"{bin_dir}/tarno", "undo", segments, output, expect=1)
    problems = []
    for name in (segments, segments[:-len("bam")] + "non_passing.bam"):
        if f"file: {name}" not in result.stderr:
            problems.append(f"the error does not name {name}:\n{result.stderr}")
    if "different split runs" not in result.stderr:
        problems.append(f"the error does not say the files come from different split runs:\n{result.stderr}")
    if os.path.exists(output):
        problems.append("an output was left")
    return problems


# ---- subreads ----

PER_BASE_TAGS = ["ip", "pw", "fi", "fp", "ri", "rp", "dq", "iq", "mq", "sq", "dt", "st"]


def per_base(read):
    found = {}
    for tag in PER_BASE_TAGS:
        if read.has_tag(tag):
            value, kind = read.get_tag(tag, with_value_type=True)
            found[tag] = (value.typecode, list(value)) if kind == "B" else (kind, value)
    return found


def all_tags(read):
    found = {}
    for tag, _ in read.get_tags():
        value, kind = read.get_tag(tag, with_value_type=True)
        found[tag] = (value.typecode, list(value)) if kind == "B" else (kind, value)
    return found


def check_subreads_of(bin_dir, work, range_tags):
    """Subreads with their query ranges in "qs"/"qe" and in their names, or in their names alone."""
    work = os.path.join(work, "tags" if range_tags else "names")
    os.mkdir(work)
    prefix = simulate_and_split(bin_dir, work, "sim", "--reads", "90", "--kinetics", "--per-base-tags",
                                "--drop-internal-fraction", "0.15", "--random-fraction", "0.1",
                                "--low-rq-fraction", "0.1", "--seed", "9")
    # Three subreads per ZMW, laid out along the ZMW with 40 bases between them.
    header = header_of(prefix + ".bam")
    movie = header["RG"][0]["PU"]
    read_group = hashlib.md5(f"{movie}//SUBREAD".encode()).hexdigest()[:8]
    header["RG"] = [dict(header["RG"][0], ID=read_group,
                         DS=header["RG"][0]["DS"].replace("READTYPE=CCS", "READTYPE=SUBREAD"))]
    subreads = []
    ranges = {}
    offset = 0
    for index, read in enumerate(records(prefix + ".bam")):
        hole = index // 3
        if index % 3 == 0:
            offset = 100
        start, end = offset, offset + read.query_length
        offset = end + 40
        read.query_name = f"{movie}/{hole}/{start}_{end}"
        read.set_tag("RG", read_group)
        read.set_tag("zm", hole, value_type="i")
        if range_tags:
            read.set_tag("qs", start, value_type="i")
            read.set_tag("qe", end, value_type="i")
        ranges[read.query_name] = (start, end)
        subreads.append(read)
    source = os.path.join(work, "subreads.bam")
    write_bam(source, header, subreads)
    segments = os.path.join(work, "seg.bam")
    split(bin_dir, source, prefix + ".adapters.fasta", segments)
    output = os.path.join(work, "out.bam")
    back = undo_output(bin_dir, segments, output, "-j", "3")

    variant = "subreads with qs/qe" if range_tags else "subreads named with their range only"
    problems = []
    by_name = {}
    for read in back:
        if read.query_name in by_name:
            problems.append(f"{variant}: {read.query_name}: comes back twice")
        by_name[read.query_name] = read
    passing = [r for r in subreads if r.get_tag("rq") > MIN_RQ]
    non_passing = len(records(segments[:-len("bam")] + "non_passing.bam"))
    stitched = len(back) - non_passing
    copies = {r.query_name for r in back[stitched:]}
    for read in passing:
        got = by_name.get(read.query_name)
        if got is None:
            problems.append(f"{variant}: {read.query_name}: missing")
            continue
        if read.query_name in copies:
            # A read split wrote whole comes back as it stood.
            if all_tags(got) != all_tags(read):
                problems.append(f"{variant}: {read.query_name}: the non-passing copy's tags differ")
        else:
            for tag in ("zm", "RG"):
                if not got.has_tag(tag) or got.get_tag(tag) != read.get_tag(tag):
                    problems.append(f"{variant}: {read.query_name}: {tag} differs")
            # A rebuilt read gets its range back as "qs"/"qe", also when its name alone held it.
            if not got.has_tag("qs") or (got.get_tag("qs"), got.get_tag("qe")) != ranges[read.query_name]:
                problems.append(f"{variant}: {read.query_name}: qs/qe differ from its range")
        if got.query_sequence != read.query_sequence or list(got.query_qualities) != list(read.query_qualities):
            problems.append(f"{variant}: {read.query_name}: bases or qualities differ")
        if per_base(got) != per_base(read):
            problems.append(f"{variant}: {read.query_name}: per-base tags differ")
    if len(back) != len(passing):
        problems.append(f"{variant}: undo wrote {len(back)} reads, expected the {len(passing)} passing subreads")
    zmws_with_both = {r.get_tag("zm") for r in back[:stitched]} & {r.get_tag("zm") for r in back[stitched:]}
    if stitched == 0 or non_passing == 0 or not zmws_with_both:
        problems.append(f"{variant}: the sample should hold stitched ({stitched}) and non-passing ({non_passing}) "
                        f"subreads, some of one ZMW ({len(zmws_with_both)})")
    return problems


def check_subreads(bin_dir, work):
    return check_subreads_of(bin_dir, work, True) + check_subreads_of(bin_dir, work, False)


# ---- log lines ----

def check_logs(bin_dir, work):
    # ZMW 0 is a read missing an internal adapter on both strands: split writes its passing segment
    # reads, and both strands whole to the non-passing file. The other ZMWs follow it.
    first = simulate_and_split(bin_dir, work, "first", "--reads", "1", "--by-strand", "--drop-internal-fraction",
                               "1", "--seed", "2")
    rest = simulate_and_split(bin_dir, work, "rest", "--reads", "120", "--by-strand", "--first-hole", "1",
                              "--drop-internal-fraction", "0.1", "--seed", "2", "--adapters-file",
                              first + ".adapters.fasta")
    source = os.path.join(work, "reads.bam")
    write_bam(source, header_of(first + ".bam"), records(first + ".bam") + records(rest + ".bam"))
    segments = os.path.join(work, "seg.bam")
    split(bin_dir, source, first + ".adapters.fasta", segments)
    segment_zmws = {r.get_tag("zm") for r in records(segments)}
    non_passing = records(segments[:-len("bam")] + "non_passing.bam")
    problems = []
    if 0 not in segment_zmws or sum(1 for r in non_passing if r.get_tag("zm") == 0) != 2:
        problems.append("ZMW 0 should have segment reads and both strands in the non-passing file")

    for options in (["--serial"], ["-j", "3"]):
        output = os.path.join(work, "out.bam")
        result = run(f"{bin_dir}/tarno", "undo", "--log-level", "DEBUG", *options, segments, output)
        back = records(output)
        stitched_zmws = {r.get_tag("zm") for r in back[:len(back) - len(non_passing)]}
        zmws = [int(m) for m in re.findall(r"Zmws to stitch: (\d+)", result.stderr)]
        if zmws != [len(stitched_zmws)]:
            problems.append(f"{options}: 'Zmws to stitch' says {zmws}, {len(stitched_zmws)} ZMWs were stitched")
        if options == ["--serial"]:
            counts = [int(m) for m in re.findall(r"\| (\d+) reads$", result.stderr, re.MULTILINE)]
            if not counts or counts != sorted(set(counts)):
                problems.append(f"the serial progress counts repeat or go back: {counts}")
            copied = {strand_key(r.query_name) for r in non_passing}
            taken = sum(1 for r in records(segments) if strand_key(r.query_name) not in copied)
            total = [int(m) for m in re.findall(r"Stitched Reads  : (\d+)", result.stderr)]
            if total != [taken]:
                problems.append(f"'Stitched Reads' says {total}, {taken} segment reads were stitched")
    return problems


CHECKS = {
    "damaged": check_damaged,
    "sam-roundtrip": check_sam_roundtrip,
    "other-split": check_other_split,
    "subreads": check_subreads,
    "logs": check_logs,
}


def main():
    bin_dir, check = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix=f"tarno-undo-{check}.") as work:
        problems = CHECKS[check](bin_dir, work)
    for problem in problems[:50]:
        print(problem)
    print(f"{check}: {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
