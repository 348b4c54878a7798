#!/usr/bin/python3
"""Checks what `tarno split` wrote against its input, with tools of its own: pysam reads the BAM
files, msgpack decodes the "ds" payloads, hashlib computes read-group ids, json and csv read the
reports. Prints every problem found and exits 1 when there is one.

usage: check_split_output.py INPUT.bam OUTPUT_PREFIX NUM_ADAPTERS [MIN_RQ]
"""

import csv
import hashlib
import json
import re
import sys

import msgpack
import pysam

problems = []


def problem(text):
    problems.append(text)


def segment_id(movie, strand):
    text = movie + "//SEGMENT" + ("//" + strand if strand else "")
    return hashlib.md5(text.encode()).hexdigest()[:8]


def sort_keys(value):
    """The value with every map's keys in ascending byte order, as the payload must hold them."""
    if isinstance(value, dict):
        return {k: sort_keys(value[k]) for k in sorted(value, key=lambda k: k.encode())}
    if isinstance(value, list):
        return [sort_keys(v) for v in value]
    return value


def tags_of(read):
    return read.get_tags(with_value_type=True)


def main():
    input_bam, prefix, num_adapters = sys.argv[1], sys.argv[2], int(sys.argv[3])
    min_rq = float(sys.argv[4]) if len(sys.argv) > 4 else 0.99

    pysam.set_verbosity(0)
    with pysam.AlignmentFile(input_bam, check_sq=False) as f:
        in_header = f.header.to_dict()
        inputs = {r.query_name: r for r in f}
    movie_of_rg = {}
    strand_of_rg = {}
    for rg in in_header.get("RG", []):
        movie_of_rg[rg["ID"]] = rg["PU"]
        ds = rg.get("DS", "")
        strand_of_rg[rg["ID"]] = "fwd" if "STRAND=FORWARD" in ds else "rev" if "STRAND=REVERSE" in ds else ""
    converted = {old: segment_id(movie_of_rg[old], strand_of_rg[old]) for old in movie_of_rg}

    def check_header(path):
        with pysam.AlignmentFile(path, check_sq=False) as f:
            header = f.header.to_dict()
        ids = sorted(rg["ID"] for rg in header.get("RG", []))
        if ids != sorted(converted.values()):
            problem(f"{path}: read-group ids {ids}, expected {sorted(converted.values())}")
        for rg in header.get("RG", []):
            if "READTYPE=SEGMENT" not in rg["DS"] or "SOURCE=CCS" not in rg["DS"]:
                problem(f"{path}: read group {rg['ID']} is not a SEGMENT group from CCS: {rg['DS']}")
        programs = [pg for pg in header.get("PG", []) if pg["ID"] == "tarno-split"]
        if len(programs) != 1 or not programs[0].get("CL", "").startswith("tarno split"):
            problem(f"{path}: no @PG line tarno-split with its command line: {header.get('PG')}")

    main_bam = prefix + ".bam"
    passing_bam = prefix + ".non_passing.bam"
    for path in (main_bam, passing_bam):
        check_header(path)

    with pysam.AlignmentFile(main_bam, check_sq=False) as f:
        segments = list(f)
    with pysam.AlignmentFile(passing_bam, check_sq=False) as f:
        non_passing = list(f)

    by_source = {}
    for read in segments:
        name = read.query_name
        m = re.fullmatch(r"([^/]+)/(\d+)/ccs(/fwd|/rev)?/(\d+)_(\d+)", name)
        if not m:
            problem(f"segment read name {name} is not movie/hole/ccs[/strand]/qs_qe")
            continue
        source = f"{m.group(1)}/{m.group(2)}/ccs{m.group(3) or ''}"
        qs, qe = int(m.group(4)), int(m.group(5))
        if source not in inputs:
            problem(f"{name}: no input read {source}")
            continue
        tags = tags_of(read)
        names = [t[0] for t in tags]
        types = {t[0]: t[2] for t in tags}
        values = {t[0]: t[1] for t in tags}
        # The cut keeps the input's tags in name order, then qs, qe; split adds di, dl, dr, ds; the
        # read group is set last.
        expected = sorted(t[0] for t in tags_of(inputs[source]) if t[0] not in ("RG", "qs", "qe"))
        expected += ["qs", "qe", "di", "dl", "dr", "ds", "RG"]
        if names != expected:
            problem(f"{name}: tag order {names}, expected {expected}")
        for tag in ("di", "dl", "dr"):
            if types.get(tag) != "i":
                problem(f"{name}: {tag} has BAM type {types.get(tag)}, expected i")
        if types.get("ds") != "B" or read.get_tag("ds").typecode != "B":
            problem(f"{name}: ds is not a uint8 array")
        if values.get("RG") != converted.get(inputs[source].get_tag("RG")):
            problem(f"{name}: read group {values.get('RG')}")
        if values.get("qs") != qs or values.get("qe") != qe or read.query_length != qe - qs:
            problem(f"{name}: qs/qe {values.get('qs')}/{values.get('qe')} and length {read.query_length}")
        payload = bytes(read.get_tag("ds"))
        decoded = msgpack.unpackb(payload, raw=False)
        if msgpack.packb(sort_keys(decoded), use_bin_type=True) != payload:
            problem(f"{name}: ds does not re-encode to the same bytes with sorted keys")
        if set(decoded) != {"left", "right"}:
            problem(f"{name}: ds keys {sorted(decoded)}")
        for side in ("left", "right"):
            for piece in decoded.get(side) or []:
                if "label" not in piece or piece.get("label") == "FAILED":
                    problem(f"{name}: {side} piece without label or FAILED: {piece}")
                for key, value in piece.items():
                    if value in ("", []):
                        problem(f"{name}: empty value under {key}")
        by_source.setdefault(source, []).append((read, decoded))

    passing_names = set()
    for read in non_passing:
        m = re.fullmatch(r"([^/]+)/(\d+)/ccs(/fwd|/rev)?/[^/_]+_[^/_]+", read.query_name)
        source = f"{m.group(1)}/{m.group(2)}/ccs{m.group(3) or ''}" if m else None
        if source not in inputs:
            problem(f"non-passing read {read.query_name}: no input read of that name")
            continue
        passing_names.add(source)
        original = inputs[source]
        tags = tags_of(read)
        if tags[-2][:1] != ("di",) or tags[-2][1:] != (-1, "i") or tags[-1][0] != "RG":
            problem(f"{read.query_name}: ends with {tags[-2:]}, expected di:i:-1 then RG")
        kept = [t for t in tags if t[0] not in ("di", "RG")]
        if kept != [t for t in tags_of(original) if t[0] != "RG"]:
            problem(f"{read.query_name}: tags differ from the input read")
        if read.query_sequence != original.query_sequence or read.get_tag("RG") != converted[original.get_tag("RG")]:
            problem(f"{read.query_name}: not the whole input read in its SEGMENT read group")

    quality_passed = {n for n, r in inputs.items() if r.get_tag("rq") > min_rq}
    for name in inputs:
        seen = name in by_source or name in passing_names
        if seen != (name in quality_passed):
            problem(f"{name}: rq {inputs[name].get_tag('rq')} but {'written' if seen else 'missing'}")

    # A read without a non-passing copy had no FAILED piece: its pieces and segments, in order,
    # give back its bases, qualities and kinetics.
    for source, pieces in by_source.items():
        pieces.sort(key=lambda p: p[0].get_tag("qs"))
        if [p[0].get_tag("di") for p in pieces] != list(range(len(pieces))):
            problem(f"{source}: di values {[p[0].get_tag('di') for p in pieces]}")
        if source in passing_names:
            continue
        original = inputs[source]
        seq, qual, ip = "", "", []
        def add_piece(piece):
            nonlocal seq, qual, ip
            seq += piece.get("seq", "")
            qual += piece.get("qual", "")
            ip += piece.get("ip", [])
        for piece in pieces[0][1]["left"] or []:
            add_piece(piece)
        for read, decoded in pieces:
            seq += read.query_sequence
            qual += "".join(chr(q + 33) for q in read.query_qualities)
            ip += list(read.get_tag("ip")) if read.has_tag("ip") else []
            for piece in decoded["right"] or []:
                add_piece(piece)
        if seq != original.query_sequence:
            problem(f"{source}: pieces and segments do not give back the read's bases")
        if qual != "".join(chr(q + 33) for q in original.query_qualities):
            problem(f"{source}: pieces and segments do not give back the read's qualities")
        if original.has_tag("ip") and ip != list(original.get_tag("ip")):
            problem(f"{source}: pieces and segments do not give back the read's ip")

    with open(prefix + ".read_lengths.csv") as f:
        rows = list(csv.reader(f))
    if rows[0] != ["zmw", "original_read_length", "m_read_length", "concatenation_factor"]:
        problem(f"read_lengths.csv header {rows[0]}")
    if len(rows) - 1 != len(segments):
        problem(f"read_lengths.csv has {len(rows) - 1} rows for {len(segments)} segment reads")
    for row, read in zip(rows[1:], segments):
        source = read.query_name.rsplit("/", 1)[0]
        expected = [str(inputs[source].get_tag("zm") if inputs[source].has_tag("zm") else source.split("/")[1]),
                    str(inputs[source].query_length), str(read.query_length), str(len(by_source[source]))]
        if row != expected:
            problem(f"read_lengths.csv row {row} for {read.query_name}, expected {expected}")

    with open(prefix + ".ligations.csv") as f:
        lines = f.read().splitlines()
    if lines[0] != "adapter_1,adapter_2,ligations" or len(lines) != 1 + num_adapters ** 2:
        problem(f"ligations.csv: header {lines[0]!r} and {len(lines) - 1} rows")
    # A ligation is an insert written as a segment read: each pair counts the segment reads that
    # lie between those two adapters, whatever order they stand in.
    written = {}
    for read in segments:
        left, right = read.get_tag("dl"), read.get_tag("dr")
        if left != -1 and right != -1:
            key = (min(left, right), max(left, right))
            written[key] = written.get(key, 0) + 1
    for k, line in enumerate(lines[1:]):
        i, j, count = (int(x) for x in line.split(","))
        if (i, j) != divmod(k, num_adapters) or (i > j and count != 0):
            problem(f"ligations.csv line {line}")
        elif count != written.get((i, j), 0):
            problem(f"ligations.csv line {line}: {written.get((i, j), 0)} segment reads lie between adapters {i} and {j}")

    with open(prefix + ".summary.json") as f:
        text = f.read()
    report = json.loads(text)
    if text.endswith("\n") or list(report) != sorted(report):
        problem("summary.json: a final newline or unsorted keys")
    expected_keys = ["_comment", "attributes", "dataset_uuids", "id", "plotGroups", "tables", "title", "uuid",
                     "version"]
    if list(report) != expected_keys or report["id"] != "tarno_summary" or report["version"] != "1.0.1":
        problem(f"summary.json top level: {list(report)}")
    if not re.fullmatch(r"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}", report["uuid"]):
        problem(f"summary.json uuid {report['uuid']}")
    ids = [a["id"] for a in report["attributes"]]
    if ids != ["reads", "s_reads", "mean_len_s_reads", "percent_full_array", "mean_array_size"]:
        problem(f"summary.json attribute ids {ids}")
    values = {a["id"]: a["value"] for a in report["attributes"]}
    kinds = [type(values[i]).__name__ for i in ids]
    if kinds != ["int", "int", "int", "float", "float"]:
        problem(f"summary.json value kinds {kinds}")
    if values["reads"] != len(quality_passed) or values["s_reads"] != len(segments):
        problem(f"summary.json counts {values}")
    if segments:
        mean = sum(r.query_length for r in segments) / len(segments)
        if abs(values["mean_len_s_reads"] - mean) > 0.5 + 1e-9:
            problem(f"summary.json mean length {values['mean_len_s_reads']}, segments average {mean}")

    with open(prefix + ".summary.csv") as f:
        summary = f.read().splitlines()
    labels = ["Input Reads", "Segmented Reads (S-Reads)", "Mean Length of S-Reads",
              "Percentage of Reads with Full Array", "Mean Array Size (Concatenation Factor)"]
    for line, label, key in zip(summary, labels, ids):
        value = values[key]
        text_value = str(int(value)) if float(value).is_integer() else repr(value)
        if line != f"{label},{text_value}":
            problem(f"summary.csv line {line!r}, expected {label},{text_value}")
    if len(summary) != 5:
        problem(f"summary.csv has {len(summary)} lines")

    for text in problems:
        print(text)
    print(f"{len(segments)} segment reads, {len(non_passing)} non-passing reads, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
