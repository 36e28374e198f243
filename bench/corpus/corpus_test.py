#!/usr/bin/env python3
"""Checks that corpus.py learns what a collection holds and draws reproducibly."""

import contextlib
import gzip
import io
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, HERE)
import corpus  # noqa: E402

RST = "=====\nLocks\n=====\n\nspin lock spin lock and a mutex\n"
HTML = ("<html><head><title>Memory &amp; barriers</title><style>p {color: red}</style>"
        "</head><body><p>barrier barrier<b>read</b></p></body></html>")
MTIMES = (1_600_000_000, 1_700_000_000)


def tree(folder):
    """Every file below folder with its bytes and modification time."""
    found = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = (f.read(), int(os.stat(path).st_mtime))
    return found


class CorpusTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.addCleanup(self.work.cleanup)
        self.source = os.path.join(self.work.name, "source")
        os.makedirs(os.path.join(self.source, "sub"))
        files = {"locks.rst.gz": gzip.compress(RST.encode()),
                 "sub/barriers.html": HTML.encode(),
                 "README": b"Read me first\nthe the the\n",
                 "logo.png": b"\x89PNG\0\0",
                 "blob.txt": b"binary\0data"}
        for i, (name, data) in enumerate(files.items()):
            path = os.path.join(self.source, name)
            with open(path, "wb") as f:
                f.write(data)
            os.utime(path, (MTIMES[i % 2],) * 2)
        self.model = corpus.learn(self.source)

    def generate(self, name, seed, count=25, jobs=1, gzip_allowed=True):
        out = os.path.join(self.work.name, name)
        corpus.generate(self.model, out, count, seed, 10, jobs, gzip_allowed)
        return tree(out)

    def test_learns_words_titles_lengths_dates_and_kinds(self):
        m = self.model
        self.assertEqual(m["documents"], 3)
        self.assertEqual(dict(m["kinds"]), {"rst.gz": 1, "html": 1, "txt": 1})
        words = dict(m["words"])
        # Tags, styles and over- and underlines are no words; entities are decoded.
        self.assertEqual(words["spin"], 2)
        self.assertEqual(words["barrier"], 2)
        self.assertEqual(words["the"], 3)
        self.assertNotIn("color", words)
        self.assertNotIn("b", words)
        self.assertEqual(dict(m["title_words"]),
                         {"Locks": 1, "Memory": 1, "barriers": 1, "Read": 1, "me": 1, "first": 1})
        self.assertEqual(dict(m["title_lengths"]), {1: 1, 2: 1, 3: 1})
        # The HTML title is not part of its body ("barrier barrier read"); an
        # rst heading is (its first line).
        self.assertEqual(sorted(dict(m["lengths"])), [3, 6, 8])
        self.assertEqual(sum(c for _, c in m["mtimes"]), 3)

    def test_same_seed_same_bytes_whatever_the_jobs_other_seed_differs(self):
        first = self.generate("a", seed=7)
        self.assertEqual(len(first), 25)
        self.assertEqual(first, self.generate("b", seed=7, jobs=2))
        self.assertNotEqual(first, self.generate("c", seed=8))

    def test_documents_carry_title_body_and_date_from_the_model(self):
        words = {w for w, _ in self.model["words"]}
        titles = {w for w, _ in self.model["title_words"]}
        for name, (data, mtime) in self.generate("a", seed=3).items():
            self.assertIn(mtime, MTIMES)
            if name.endswith(".gz"):
                data = gzip.decompress(data)
            text = data.decode()
            if name.endswith(".html"):
                title = text.split("<title>")[1].split("</title>")[0]
                body = text.split("</h1>")[1].replace("<p>", " ").replace("</p>", " ")
                body = body.replace("</body></html>", " ")
            else:
                first, _, body = text.partition("\n")
                self.assertTrue(first.startswith("# "), name)
                title = first[2:]
            self.assertLessEqual(set(title.split()), titles, name)
            self.assertLessEqual(set(body.split()), words, name)

    def test_no_gzip_writes_compressed_kinds_plainly(self):
        names = self.generate("a", seed=1, count=40, gzip_allowed=False)
        self.assertTrue(any(n.endswith(".rst") for n in names))
        self.assertFalse(any(n.endswith(".gz") for n in names))

    def test_a_failed_run_leaves_no_documents_behind(self):
        # A kind naming a missing subfolder fails on the first document of
        # that kind, after others have been written.
        self.model["kinds"] = [("txt", 3), ("txt/missing", 1)]
        out = os.path.join(self.work.name, "out")
        with self.assertRaises(FileNotFoundError):
            corpus.generate(self.model, out, 25, 1, 10, 1, True)
        self.assertEqual(os.listdir(out), [])

    def test_model_round_trips_through_its_file(self):
        path = os.path.join(self.work.name, "model.json.gz")
        corpus.save_model(self.model, path)
        loaded = corpus.load_model(path)
        self.assertEqual(loaded["kinds"], [list(k) for k in self.model["kinds"]])
        self.assertEqual(os.listdir(self.work.name).count("model.json.gz"), 1)

    def test_bad_input_is_refused_with_a_message(self):
        run = lambda *args: subprocess.run(
            [sys.executable, os.path.join(HERE, "corpus.py"), *args],
            capture_output=True, text=True, cwd=self.work.name)
        garbage = os.path.join(self.work.name, "garbage")
        with open(garbage, "w") as f:
            f.write("not a model")
        busy = os.path.join(self.work.name, "busy")
        os.mkdir(busy)
        open(os.path.join(busy, "keep"), "w").close()
        empty = os.path.join(self.work.name, "empty")
        os.mkdir(empty)
        corpus.save_model(self.model, os.path.join(self.work.name, "m"))
        cases = [
            (["learn", empty], "no text"),
            (["learn", os.path.join(self.work.name, "missing")], "not a folder"),
            (["learn", "--model", "no/such/folder/m", self.source], "No such file"),
            (["generate", "--model", garbage, "--count", "1", "out"], "not a model file"),
            (["generate", "--model", "absent", "--count", "1", "out"], "no model"),
            (["generate", "--model", "m", "--count", "1", busy], "not an empty folder"),
            (["generate", "--model", "m", "--count", "0", "out"], "at least 1"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = run(*args)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(message, result.stderr)
        self.assertEqual(os.listdir(busy), ["keep"])
        self.assertFalse(os.path.exists(os.path.join(self.work.name, "out")))


if __name__ == "__main__":
    unittest.main()
