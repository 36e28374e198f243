#!/usr/bin/env bash
# Times indexing mail: an mbox and a Maildir of generated messages (with
# encoded headers, quoted-printable bodies, HTML alternatives and text
# attachments), indexed in full, again with nothing changed, and again
# after appending to the mbox and delivering to the Maildir.
#   bench/mail/mail_index.sh [build-dir] [messages-per-mailbox]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
count=${2:-10000}
source scripts/scratch-home.sh mailbench
mail=$scratch/mail
mkdir -p "$mail/Maildir/cur" "$mail/Maildir/new" "$mail/Maildir/tmp"

python3 - "$mail" "$count" <<'PY'
import random, sys
mail, count = sys.argv[1], int(sys.argv[2])
random.seed(7)
words = ("budget report meeting quarterly figures holiday plan review invoice draft "
         "project release schedule minutes agenda travel lunch offsite parking").split()
def message(i):
    w = lambda n: " ".join(random.choice(words) for _ in range(n))
    return (f"From: =?UTF-8?Q?Z=C3=B6e_{i % 97}?= <user{i % 97}@example.org>\n"
            f"To: Team <team@example.org>\nSubject: {w(4)} {i}\n"
            f"Date: Tue, 3 Mar 2020 10:{i % 60:02d}:00 +0000\nMIME-Version: 1.0\n"
            "Content-Type: multipart/mixed; boundary=m\n\n--m\n"
            "Content-Type: multipart/alternative; boundary=a\n\n--a\n"
            "Content-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: quoted-printable\n\n"
            + "\n".join(w(12) for _ in range(30)) + "\nStra=DFe\n--a\nContent-Type: text/html\n\n<p>"
            + w(200) + "</p>\n--a--\n--m\nContent-Type: text/plain\n"
            "Content-Disposition: attachment; filename=notes.txt\n\n" + w(100) + "\n--m--\n")
def write(start, n, mode):
    with open(f"{mail}/archive.mbox", mode) as box:
        for i in range(start, start + n):
            box.write(f"From user@example.org Tue Mar  3 10:00:00 2020\n{message(i)}\n")
    for i in range(start, start + n):
        with open(f"{mail}/Maildir/cur/{i}.bench.host:2,S", "w") as f:
            f.write(message(i))
write(0, count, "w")
PY
echo "mbox: $(du -h "$mail/archive.mbox" | cut -f1), Maildir: $count messages of $(du -sh "$mail/Maildir" | cut -f1)"
"$build/bin/trevalo" add --mail "$mail/Maildir" "$mail/archive.mbox" >/dev/null
run() { /usr/bin/time -f "  %e s elapsed, %U s user, %M KiB peak" "$build/bin/zeruzovoru" --quiet; }
echo "full run:";       run
echo "nothing changed:"; run
python3 - "$mail" "$count" <<'PY'
import sys
mail, count = sys.argv[1], int(sys.argv[2])
with open(f"{mail}/archive.mbox", "a") as box:
    box.write("From user@example.org Tue Mar  3 10:00:00 2020\nFrom: new@example.org\nSubject: appended\n\nnew\n\n")
with open(f"{mail}/Maildir/new/{count}.new.host", "w") as f:
    f.write("From: new@example.org\nSubject: delivered\n\nnew\n")
PY
echo "one message appended to the mbox, one delivered:"; run
