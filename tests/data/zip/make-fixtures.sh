#!/usr/bin/env bash
# Makes the zip fixtures of the zip tests with outside tools (Info-ZIP zip, Python's zipfile) and
# writes manifest.tsv: archive, entry name, size, SHA-256 and MS-DOS date of every entry, as Python
# reads them. Run it from this folder; the results are committed so the tests need no tools.
set -euo pipefail
export TZ=UTC LC_ALL=C.UTF-8
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

mkdir -p tree/Songs/Deep tree/Empty
python3 - <<'PY'
import random
random.seed(9)
words = "grace peace hope light song verse chorus bridge amen hallelujah".split()
open("tree/Songs/lyrics.txt", "w").write("\n".join(" ".join(random.choice(words) for _ in range(12)) for _ in range(300)))
open("tree/Songs/noise.bin", "wb").write(bytes(random.getrandbits(8) for _ in range(3000)))
open("tree/Songs/Deep/Grün Äpfel.txt", "w", encoding="utf-8").write("Grüße aus dem Ordner\n")
open("tree/Songs/zero.txt", "w").close()
PY
touch -d "2023-05-06 07:08:09" tree/Songs/lyrics.txt tree/Songs/noise.bin "tree/Songs/Deep/Grün Äpfel.txt" tree/Songs/zero.txt
touch -d "2021-01-02 03:04:06" tree/Songs/Deep tree/Songs tree/Empty

# Info-ZIP: deflated and stored entries, folders, an empty file, a UTF-8 name without flag.
(cd tree && zip -q -r -X "$work/infozip.zip" Songs Empty)
# Info-ZIP writing to a pipe: every entry with a data descriptor.
(cd tree && zip -q -r -X - Songs | cat > "$work/infozip-streamed.zip")
# Info-ZIP with zip64 records forced.
(cd tree && zip -q -r -X -fz "$work/infozip-zip64.zip" Songs)

python3 - <<'PY'
import io, zipfile
lyrics = open("tree/Songs/lyrics.txt", "rb").read()
noise = open("tree/Songs/noise.bin", "rb").read()
def info(name, method, when=(2024, 2, 22, 12, 0, 0)):
    z = zipfile.ZipInfo(name, when)
    z.compress_type = method
    z.external_attr = 0o644 << 16
    return z
with zipfile.ZipFile("python.zip", "w") as z:
    z.writestr(info("Songs/", zipfile.ZIP_STORED), b"")
    z.writestr(info("Songs/lyrics.txt", zipfile.ZIP_DEFLATED), lyrics)
    z.writestr(info("Songs/noise.bin", zipfile.ZIP_STORED), noise)
    z.writestr(info("Songs/Ünïcødé ✝.txt", zipfile.ZIP_DEFLATED), "Grüße\n".encode())
    z.writestr(info("Songs/zero.txt", zipfile.ZIP_DEFLATED), b"")
# Written to a stream that cannot seek: data descriptors.
class Unseekable(io.RawIOBase):
    def __init__(self): self.buf = bytearray()
    def writable(self): return True
    def write(self, b): self.buf += b; return len(b)
out = Unseekable()
with zipfile.ZipFile(out, "w") as z:
    with z.open(info("lyrics.txt", zipfile.ZIP_DEFLATED), "w") as f: f.write(lyrics)
    with z.open(info("noise.bin", zipfile.ZIP_STORED), "w") as f: f.write(noise)
open("python-streamed.zip", "wb").write(out.buf)
# A code-page-437 name (no UTF-8 flag): written under a placeholder and patched, as zipfile
# itself only writes ASCII or UTF-8 names.
with zipfile.ZipFile("cp437.zip", "w") as z:
    z.writestr(info("Gr#n \xe4.txt".replace("\xe4", "#"), zipfile.ZIP_DEFLATED), "cp437\n".encode())
data = open("cp437.zip", "rb").read()
patched = data.replace(b"Gr#n #.txt", "Grün ä.txt".encode("cp437"))
assert data.count(b"Gr#n #.txt") == 2
open("cp437.zip", "wb").write(patched)
PY

python3 - "$here" <<'PY'
import hashlib, sys, zipfile
here = sys.argv[1]
rows = []
for name in ["infozip.zip", "infozip-streamed.zip", "infozip-zip64.zip", "python.zip", "python-streamed.zip", "cp437.zip"]:
    with zipfile.ZipFile(name) as z:
        assert z.testzip() is None
        for i in z.infolist():
            data = z.read(i)
            # zipfile reads names without the UTF-8 flag as code page 437; Info-ZIP wrote UTF-8.
            n = i.filename
            if not i.flag_bits & 0x800 and name.startswith("infozip"):
                n = n.encode("cp437").decode("utf-8")
            rows.append("\t".join([name, n, str(len(data)), hashlib.sha256(data).hexdigest(),
                                   "%04d-%02d-%02d %02d:%02d:%02d" % i.date_time]))
    open(f"{here}/{name}", "wb").write(open(name, "rb").read())
open(f"{here}/manifest.tsv", "w", encoding="utf-8").write("\n".join(rows) + "\n")
PY
