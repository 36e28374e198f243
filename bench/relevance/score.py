#!/usr/bin/env python3
"""Asks each search tool the judged queries and scores where the expected
document comes.

  score.py JUDGED NAME=COMMAND [NAME=COMMAND ...]

COMMAND is a shell command line; the query is passed to it as "$1" and it
prints the paths (or file:// addresses) of its hits, best first, one a line.
A document's rendered HTML page, its source and its compressed source are
one document, and so are the forms JUDGED lists for it; a tool that lists
them all is scored on the documents it shows, each once. Prints each query's rank per tool (- past the tenth), then
hits@1, hits@3 and the mean reciprocal rank (0 for a miss).
"""

import re
import subprocess
import sys
import urllib.parse

DEPTH = 10
PLACES = re.compile(r"^(?:.*?/linux-doc-[^/]+/|/)?(?:Documentation/|html/_sources/|html/)?")


def document(hit):
    """The document a hit path names: its path under Documentation/ without
    the suffixes that tell its form."""
    path = urllib.parse.unquote(hit.strip().removeprefix("file://"))
    path = PLACES.sub("", path, count=1)
    path = path.removesuffix(".gz")
    for suffix in (".html", ".txt"):
        if path.endswith(".rst" + suffix) or (suffix == ".html" and path.endswith(suffix)):
            path = path.removesuffix(suffix)
            break
    return path.removesuffix(".rst").removesuffix(".txt")


def ranked(command, query, forms):
    """The first DEPTH documents of a tool's answer, each once; the forms of
    the expected document count as the first of them."""
    run = subprocess.run(["bash", "-c", command, "score", query], capture_output=True, text=True,
                         errors="replace")
    if run.returncode != 0:
        sys.exit(f"score.py: {command!r} failed on {query!r}: {run.stderr.strip()}")
    seen = []
    for line in run.stdout.splitlines():
        if not line.strip():
            continue
        found = document(line)
        found = forms[0] if found in forms else found
        if found not in seen:
            seen.append(found)
    return seen[:DEPTH]


def main(argv):
    if len(argv) < 2 or not all("=" in a for a in argv[1:]):
        sys.exit(__doc__)
    judged = []
    with open(argv[0], encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                query, expected = line.rstrip("\n").split("\t")
                judged.append((query, [document(form) for form in expected.split()]))
    tools = [a.split("=", 1) for a in argv[1:]]
    ranks = {name: [] for name, _ in tools}
    width = max(len(q) for q, _ in judged)
    print(f"{'query':<{width}}  " + "  ".join(f"{name:>10}" for name, _ in tools) + "  expected")
    for query, forms in judged:
        expected = forms[0]
        row = []
        for name, command in tools:
            found = ranked(command, query, forms)
            rank = found.index(expected) + 1 if expected in found else 0
            ranks[name].append(rank)
            row.append(f"{rank or '-':>10}")
        print(f"{query:<{width}}  " + "  ".join(row) + f"  {expected}")
    print()
    print(f"{'tool':<12} {'hits@1':>7} {'hits@3':>7} {'MRR':>6}   ({len(judged)} queries)")
    for name, _ in tools:
        r = ranks[name]
        print(f"{name:<12} {sum(x == 1 for x in r):>7} {sum(0 < x <= 3 for x in r):>7} "
              f"{sum(1 / x for x in r if x) / len(r):>6.3f}")


if __name__ == "__main__":
    main(sys.argv[1:])
