#!/usr/bin/env python3
"""A fixed mix of queries drawn from a corpus model (see bench/corpus).

  query_mix.py [--model FILE] [--count N] [--seed S] > QUERIES

One query a line, tab-separated, its kind first:
  words    <w1> [w2 [w3]]        ranked by the words
  phrase   <w1 w2>               the words side by side
  wildcard <prefix>              every word starting with prefix
  field    <name> <word>         documents whose field holds word, ranked by it
  date     <d/m/yyyy> <d/m/yyyy> <w1> [w2]   documents of those days, ranked

Words are the model's plain lower-case ASCII words, drawn by their counts
after the most frequent (function words nobody searches for) are set aside;
the same model, count and seed give the same file.
"""

import argparse
import datetime
import gzip
import json
import random
import re
import sys

# Kinds and their shares of the mix.
MIX = [("words1", 25), ("words2", 20), ("words3", 15), ("phrase", 15),
       ("wildcard", 10), ("field", 8), ("date", 7)]
# The most frequent words of the model left out of queries.
SKIP_TOP = 100
PLAIN = re.compile(r"[a-z][a-z0-9]{2,19}")


def plain_words(table, skip):
    pairs = [(w, c) for w, c in table if PLAIN.fullmatch(w)]
    return pairs[skip:]


class Draw:
    def __init__(self, pairs):
        self.words = [w for w, _ in pairs]
        self.weights = [c for _, c in pairs]

    def __call__(self, rng, k=1):
        return rng.choices(self.words, self.weights, k=k)


def day(seconds):
    d = datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc).date()
    return f"{d.day}/{d.month}/{d.year}"


def main(argv):
    parser = argparse.ArgumentParser(prog="query_mix.py", description=__doc__.split("\n")[0])
    parser.add_argument("--model", default="corpus-model.json.gz")
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args(argv)
    try:
        with gzip.open(args.model, "rb") as f:
            model = json.loads(f.read())
    except (OSError, EOFError, ValueError) as e:
        sys.exit(f"query_mix.py: {args.model}: not a model file ({e})")
    words = Draw(plain_words(model["words"], SKIP_TOP))
    # Phrases from the frequent content words, so that some are found.
    frequent = Draw(plain_words(model["words"], SKIP_TOP)[:300])
    titles = Draw(plain_words(model["title_words"], 20))
    mtimes = [t for t, _ in model["mtimes"]]
    if not words.words or not titles.words:
        sys.exit(f"query_mix.py: {args.model}: too few plain words")
    rng = random.Random(args.seed)
    kinds = [k for k, share in MIX for _ in range(share)]
    out = []
    for _ in range(args.count):
        kind = rng.choice(kinds)
        if kind.startswith("words"):
            out.append(["words"] + words(rng, int(kind[-1])))
        elif kind == "phrase":
            out.append(["phrase", " ".join(frequent(rng, 2))])
        elif kind == "wildcard":
            word = words(rng)[0]
            out.append(["wildcard", word[:rng.randint(3, min(5, len(word)))]])
        elif kind == "field":
            out.append(["field", "title"] + titles(rng))
        else:
            first, last = sorted(rng.sample(mtimes, 2))
            out.append(["date", day(first), day(last)] + words(rng, rng.randint(1, 2)))
    sys.stdout.write("".join("\t".join(q) + "\n" for q in out))


if __name__ == "__main__":
    main(sys.argv[1:])
