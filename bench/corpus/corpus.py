#!/usr/bin/env python3
"""Synthetic document collections at any size, shaped like a real one.

  corpus.py learn [--model FILE] [FOLDER]
      Reads a real collection once (default: the kernel's documentation) and
      saves what it found: every word with its count, the title words, the
      document and title lengths in words, the modification times and the mix
      of file kinds.
  corpus.py generate [--model FILE] --count N [--seed S] [--per-folder K]
                     [--jobs J] [--no-gzip] OUT
      Writes N documents into OUT/00000/, OUT/00001/, ... drawn from the model.

Everything is drawn from the empirical tables as they are, nothing is fitted.
Each folder has its own generator seeded from (seed, folder number), so the
same model and seed give byte-identical files whatever --jobs is.
"""

import argparse
import array
import bisect
import collections
import gzip
import html
import itertools
import json
import multiprocessing
import os
import random
import re
import shutil
import sys
import tempfile
import time

MODEL_FORMAT = 1
DEFAULT_SOURCE = "/usr/share/doc/linux-doc-6.1"
DEFAULT_MODEL = "corpus-model.json.gz"

# File kinds read as documents, by extension (none: plain text, like README);
# anything else (images, fonts, scripts), or a file with a NUL byte near its
# start, is skipped.
KIND_OF_EXTENSION = {"txt": "txt", "text": "txt", "rst": "rst", "md": "md",
                     "markdown": "md", "html": "html", "htm": "html", "": "txt"}

WORD = re.compile(r"\w+")
HTML_HIDDEN = re.compile(r"<(script|style)\b.*?</\1\s*>", re.S | re.I)
HTML_TITLE = re.compile(r"<title[^>]*>(.*?)</title\s*>", re.S | re.I)
HTML_TAG = re.compile(r"<[^>]*>")

WORDS_PER_LINE = 12
LINES_PER_PARAGRAPH = 6


def fail(message):
    sys.exit(f"corpus.py: {message}")


def kind_of(name):
    """(kind, compressed) for a file name, or None when it is not a document."""
    compressed = name.endswith(".gz")
    if compressed:
        name = name[:-3]
    base = os.path.basename(name)
    ext = base.rpartition(".")[2].lower() if "." in base.lstrip(".") else ""
    kind = KIND_OF_EXTENSION.get(ext)
    return None if kind is None else (kind, compressed)


def read_document(path, kind, compressed):
    """(title, body) as plain text, or None for a binary or unreadable file."""
    try:
        with (gzip.open if compressed else open)(path, "rb") as f:
            data = f.read()
    except (OSError, EOFError, gzip.BadGzipFile):
        return None
    if b"\0" in data[:4096]:
        return None
    text = data.decode("utf-8", errors="replace")
    if kind == "html":
        found = HTML_TITLE.search(text)
        title = html.unescape(HTML_TAG.sub(" ", found.group(1))) if found else ""
        body = HTML_TITLE.sub(" ", HTML_HIDDEN.sub(" ", text))
        return title, html.unescape(HTML_TAG.sub(" ", body))
    # The first line with a word in it: the heading of reStructuredText and
    # Markdown (their over- and underlines hold none), the first line otherwise.
    for line in text.splitlines():
        if WORD.search(line):
            return line.strip().lstrip("#").strip(), text
    return "", text


def learn(source):
    words = collections.Counter()
    title_words = collections.Counter()
    lengths = collections.Counter()
    title_lengths = collections.Counter()
    mtimes = collections.Counter()
    kinds = collections.Counter()
    for folder, dirs, files in os.walk(source):
        dirs.sort()
        for name in sorted(files):
            found = kind_of(name)
            if found is None:
                continue
            path = os.path.join(folder, name)
            document = read_document(path, *found)
            if document is None:
                continue
            title, body = document
            body_words = WORD.findall(body)
            words.update(body_words)
            found_title = WORD.findall(title)
            title_words.update(found_title)
            lengths[len(body_words)] += 1
            title_lengths[len(found_title)] += 1
            mtimes[int(os.stat(path).st_mtime)] += 1
            kinds[found[0] + (".gz" if found[1] else "")] += 1
    if not kinds:
        fail(f"{source}: no text, reStructuredText, Markdown or HTML documents found")
    if not words:
        fail(f"{source}: the documents hold no words")

    def table(counter):
        # Most frequent first; ties in a fixed order so the model file is stable.
        return sorted(counter.items(), key=lambda item: (-item[1], item[0]))

    return {"format": MODEL_FORMAT, "source": os.path.abspath(source),
            "documents": sum(kinds.values()),
            "words": table(words), "title_words": table(title_words or words),
            "lengths": table(lengths), "title_lengths": table(title_lengths),
            "mtimes": table(mtimes), "kinds": table(kinds)}


def save_model(model, path):
    folder = os.path.dirname(os.path.abspath(path))
    fd, temporary = tempfile.mkstemp(dir=folder, prefix=".corpus-model.")
    try:
        with os.fdopen(fd, "wb") as raw, \
                gzip.GzipFile(fileobj=raw, mode="wb", mtime=0) as f:
            f.write(json.dumps(model, ensure_ascii=False, separators=(",", ":")).encode())
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(temporary, 0o666 & ~umask)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def load_model(path):
    try:
        with gzip.open(path, "rb") as f:
            model = json.loads(f.read())
    except FileNotFoundError:
        fail(f"{path}: no model; run 'corpus.py learn' first")
    except (OSError, EOFError, ValueError) as e:
        fail(f"{path}: not a model file ({e})")
    if not isinstance(model, dict) or model.get("format") != MODEL_FORMAT:
        fail(f"{path}: not a model file of format {MODEL_FORMAT}")
    for key in ("words", "title_words", "lengths", "title_lengths", "mtimes", "kinds"):
        if not model.get(key):
            fail(f"{path}: the model has no {key}")
    return model


class Table:
    """Draws values with the frequencies they had in the collection.

    many() is the hot path (a million words a second and more are drawn): the
    values are laid out once, each as often as it was counted; uniform random
    bytes cut to the next power of two index that list, and indices past its
    end are dropped. The draw is exact and every step runs inside the
    interpreter's C code."""

    def __init__(self, pairs):
        self.values = [value for value, _ in pairs]
        self.cumulative = list(itertools.accumulate(count for _, count in pairs))
        self.total = self.cumulative[-1]
        self.bits = max(1, (self.total - 1).bit_length())
        if self.bits > 32:
            fail("a table of more than 2^32 counted values is too large to draw from")
        # Laid out here, before any worker is forked, so that workers share it.
        self.slots = []
        for value, count in pairs:
            self.slots.extend([value] * count)
        # Per byte of a little-endian 32-bit index, the mask keeping its share of the bits.
        self.masks = [(j, bytes(b & ((1 << max(0, min(8, self.bits - 8 * j))) - 1)
                                for b in range(256)))
                      for j in range(4) if self.bits < 8 * (j + 1)]

    def one(self, rng):
        return self.values[bisect.bisect(self.cumulative, rng.random() * self.total)]

    def many(self, rng, k):
        drawn = []
        while len(drawn) < k:
            n = k - len(drawn)
            n += n // 2 + 8
            raw = bytearray(rng.randbytes(4 * n))
            for j, mask in self.masks:
                raw[j::4] = raw[j::4].translate(mask)
            indices = array.array("I")
            indices.frombytes(raw)
            if sys.byteorder == "big":
                indices.byteswap()
            drawn.extend(map(self.slots.__getitem__, filter(self.total.__gt__, indices)))
        del drawn[k:]
        return drawn


class Drawer:
    def __init__(self, model, gzip_allowed):
        self.words = Table(model["words"])
        self.title_words = Table(model["title_words"])
        self.lengths = Table(model["lengths"])
        self.title_lengths = Table(model["title_lengths"])
        self.mtimes = Table(model["mtimes"])
        kinds = model["kinds"]
        if not gzip_allowed:
            merged = collections.Counter()
            for kind, count in kinds:
                merged[kind.removesuffix(".gz")] += count
            kinds = sorted(merged.items(), key=lambda item: (-item[1], item[0]))
        self.kinds = Table(kinds)


def render(kind, title, words):
    lines = [" ".join(words[i:i + WORDS_PER_LINE])
             for i in range(0, len(words), WORDS_PER_LINE)]
    paragraphs = ["\n".join(lines[i:i + LINES_PER_PARAGRAPH])
                  for i in range(0, len(lines), LINES_PER_PARAGRAPH)]
    if kind == "html":
        body = "".join(f"<p>{html.escape(p, quote=False)}</p>\n" for p in paragraphs)
        return (f"<!DOCTYPE html>\n<html><head><title>{html.escape(title, quote=False)}"
                f"</title></head>\n<body>\n<h1>{html.escape(title, quote=False)}</h1>\n"
                f"{body}</body></html>\n")
    return f"# {title}\n\n" + "\n\n".join(paragraphs) + "\n"


def write_folder(job):
    """Writes one folder of documents; returns (documents, bytes)."""
    drawer, out, seed, folder, first, count = job
    rng = random.Random(f"{seed}:{folder}")
    path = os.path.join(out, f"{folder:05d}")
    os.mkdir(path)
    written = 0
    for number in range(first, first + count):
        kind = drawer.kinds.one(rng)
        title = " ".join(drawer.title_words.many(rng, drawer.title_lengths.one(rng)))
        text = render(kind.removesuffix(".gz"), title,
                      drawer.words.many(rng, drawer.lengths.one(rng))).encode()
        if kind.endswith(".gz"):
            text = gzip.compress(text, compresslevel=1, mtime=0)
        mtime = drawer.mtimes.one(rng)
        name = os.path.join(path, f"doc{number:07d}.{kind}")
        with open(name, "wb") as f:
            f.write(text)
        os.utime(name, (mtime, mtime))
        written += len(text)
    return count, written


_drawer = None


def _init_worker(drawer):
    global _drawer
    _drawer = drawer


def _write_folder_in_worker(job):
    return write_folder((_drawer,) + job)


def generate(model, out, count, seed, per_folder, jobs, gzip_allowed):
    if os.path.exists(out) and (not os.path.isdir(out) or os.listdir(out)):
        fail(f"{out}: exists and is not an empty folder")
    os.makedirs(out, exist_ok=True)
    drawer = Drawer(model, gzip_allowed)
    folders = [(out, seed, folder, folder * per_folder,
                min(per_folder, count - folder * per_folder))
               for folder in range((count + per_folder - 1) // per_folder)]
    try:
        if jobs == 1:
            results = [write_folder((drawer,) + job) for job in folders]
        else:
            with multiprocessing.Pool(jobs, _init_worker, (drawer,)) as pool:
                results = pool.map(_write_folder_in_worker, folders, chunksize=1)
    except BaseException:
        # A half-written collection would be measured as if it were whole.
        for name in os.listdir(out):
            shutil.rmtree(os.path.join(out, name), ignore_errors=True)
        raise
    return sum(r[0] for r in results), sum(r[1] for r in results)


def positive(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError("must be at least 1")
    return value


def main(argv):
    parser = argparse.ArgumentParser(prog="corpus.py", description=__doc__.split("\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    learn_parser = commands.add_parser("learn", help="read a real collection into a model")
    learn_parser.add_argument("source", nargs="?", default=DEFAULT_SOURCE)
    learn_parser.add_argument("--model", default=DEFAULT_MODEL)
    gen = commands.add_parser("generate", help="write documents drawn from a model")
    gen.add_argument("out")
    gen.add_argument("--model", default=DEFAULT_MODEL)
    gen.add_argument("--count", type=positive, required=True)
    gen.add_argument("--seed", type=int, default=1)
    gen.add_argument("--per-folder", type=positive, default=1000)
    gen.add_argument("--jobs", type=positive, default=1)
    gen.add_argument("--no-gzip", action="store_true",
                     help="write compressed kinds uncompressed")
    args = parser.parse_args(argv)
    try:
        run(args)
    except OSError as e:
        fail(str(e))


def run(args):
    if args.command == "learn":
        if not os.path.isdir(args.source):
            fail(f"{args.source}: not a folder")
        model = learn(args.source)
        save_model(model, args.model)
        print(f"{args.model}: {model['documents']} documents, "
              f"{len(model['words'])} distinct words, "
              f"{sum(c for _, c in model['words'])} words in all")
    else:
        model = load_model(args.model)
        start = time.monotonic()
        documents, written = generate(model, args.out, args.count, args.seed,
                                      args.per_folder, args.jobs, not args.no_gzip)
        seconds = max(time.monotonic() - start, 1e-9)
        print(f"{args.out}: {documents} documents, {written / 1e6:.1f} MB "
              f"in {seconds:.1f} s ({documents / seconds:.0f} documents/s)")


if __name__ == "__main__":
    main(sys.argv[1:])
