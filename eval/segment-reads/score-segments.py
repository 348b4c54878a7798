#!/usr/bin/env python3
"""Scores segment-reads output against a simulate-reads truth table.

Usage: score-segments.py TRUTH.tsv SEGMENTS.tsv [--tolerance N] [--misses]

An insert counts when a PASSED piece has the truth's left and right adapter indices and both
boundaries within N bases (default 0). Prints recall, precision and how many reads are routed
(a FAILED piece or no PASSED piece means the non-passing output) as the truth says.
"""
import sys
from collections import defaultdict


def main(argv):
    args = [a for a in argv if not a.startswith("--")]
    tolerance = 0
    if "--tolerance" in argv:
        tolerance = int(argv[argv.index("--tolerance") + 1])
        args.remove(str(tolerance))
    show = "--misses" in argv
    if len(args) != 2:
        sys.exit(__doc__)
    truth, nonpassing = defaultdict(list), {}
    with open(args[0]) as f:
        next(f)
        for line in f:
            r = line.rstrip("\n").split("\t")
            nonpassing[r[0]] = r[8] == "1"
            if r[3] == "insert" and r[7] == "PASSED":
                truth[r[0]].append((int(r[1]), int(r[2]), int(r[5]), int(r[6])))
    found, failed = defaultdict(list), defaultdict(bool)
    with open(args[1]) as f:
        next(f)
        for line in f:
            r = line.rstrip("\n").split("\t")
            if r[3] == "PASSED":
                found[r[0]].append((int(r[1]), int(r[2]), int(r[4]), int(r[5])))
            failed[r[0]] |= r[3] == "FAILED"
    n_truth = n_found = matched = routed = 0
    for read in nonpassing:
        t, p = truth[read], list(found[read])
        n_truth += len(t)
        n_found += len(p)
        lost = []
        for (b, e, l, r) in t:
            hit = next((x for x in p if x[2] == l and x[3] == r and abs(x[0] - b) <= tolerance
                        and abs(x[1] - e) <= tolerance), None)
            if hit:
                p.remove(hit)
                matched += 1
            else:
                lost.append((b, e, l, r))
        routed += (not found[read] or failed[read]) == nonpassing[read]
        if show and (lost or p):
            print(f"miss {read}: truth not found {lost}; found, not in truth {p}")
    print(f"reads {len(nonpassing)} truth {n_truth} found {n_found} "
          f"recall {100.0 * matched / max(n_truth, 1):.2f}% precision {100.0 * matched / max(n_found, 1):.2f}% "
          f"routed-as-truth {routed}/{len(nonpassing)}")


if __name__ == "__main__":
    main(sys.argv[1:])
