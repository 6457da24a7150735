#!/usr/bin/env python3
"""Outside reference of the Zefania importers, on Python's xml.etree, and a maker of synthetic
Zefania files.

  zefania_oracle.py make <verses> <seed> <out.xml> [nt|noyes]
      A Zefania file with that many verses: notes, STYLE elements, repeated verse 0, line breaks,
      runs of blanks and some Cyrillic words in the verse texts.
  zefania_oracle.py verses <file.xml> raw|partner
      The verse lines each importer writes ("BBCCVV" + text), sorted stably by code, one a line.
  zefania_oracle.py count <file.xml> raw|partner <term>...
      Per term: how many verse texts hold it, without regard to case.
"""
import random
import sys
import xml.etree.ElementTree as ET


def raw_text(e):
    s = e.text or ""
    for c in e:
        if c.tag.upper() in ("VERS", "STYLE"):
            s += raw_text(c)
        s += c.tail or ""
    return s


def verse_lines(path, rule):
    root = ET.parse(path).getroot()
    lines = []
    book = 0
    for b in root:
        if rule == "raw":
            if b.tag.upper() != "BIBLEBOOK":
                continue
            book += 1
        else:
            if b.tag != "BIBLEBOOK":
                continue
            if b.attrib:
                book += 1
        for c in b:
            if (c.tag.upper() if rule == "raw" else c.tag) != "CHAPTER":
                continue
            chapter = int(c.get("cnumber"))
            for v in c:
                if (v.tag.upper() if rule == "raw" else v.tag) != "VERS":
                    continue
                verse = int(v.get("vnumber"))
                prefix = "%02X%02X%02X" % (book, chapter, verse)
                if rule == "raw":
                    line = prefix + raw_text(v)
                    while "  " in line:
                        line = line.replace("  ", " ")
                else:
                    if not v.text and len(v) == 0:
                        continue
                    line = prefix + (v.text or "") + "".join(c.tail or "" for c in v)
                lines.append(line.replace("\r", "").replace("\n", ""))
    lines.sort(key=lambda l: l[:6])  # stable
    return lines


WORDS = ("and the of that unto he shall for his they in be is him not them with all thou thy was "
         "which my me said but ye have lord god people king house land son day men hand come "
         "grace peace spirit light darkness word truth life world faithful heart").split()
PHRASES = ["faith", "Faith", "love one another", "Love one another", "свет", "Свет", "СВЕТ", "мир"]

NT = [(40, 28), (41, 16), (42, 24), (43, 21), (44, 28), (45, 16), (46, 16), (47, 13), (48, 6), (49, 6),
      (50, 4), (51, 4), (52, 5), (53, 3), (54, 6), (55, 4), (56, 3), (57, 1), (58, 13), (59, 5), (60, 5),
      (61, 3), (62, 5), (63, 1), (64, 1), (65, 1), (66, 22)]
NOYES = [(18, 42), (19, 150), (20, 31), (21, 12), (22, 8)] + [(n, c) for n, c in
         [(23, 66), (24, 52), (25, 5), (26, 48), (27, 12), (28, 14), (29, 3), (30, 9), (31, 1), (32, 4),
          (33, 7), (34, 3), (35, 3), (36, 3), (37, 2), (38, 14), (39, 4)]] + NT


def make(total, seed, out, kind):
    rnd = random.Random(seed)
    books = NOYES if kind == "noyes" else NT
    chapters = [(b, c) for b, n in books for c in range(1, n + 1)]
    per = [total // len(chapters)] * len(chapters)
    for i in range(total - sum(per)):
        per[i % len(chapters)] += 1
    out_lines = ['<?xml version="1.0" encoding="utf-8"?>',
                 '<XMLBIBLE biblename="Synthetic %s" version="1" revision="1">' % kind,
                 "  <INFORMATION><identifier>SYN</identifier><language>ENG</language></INFORMATION>"]
    index = 0
    current = None
    for (b, c), count in zip(chapters, per):
        if b != current:
            if current is not None:
                out_lines.append("  </BIBLEBOOK>")
            out_lines.append('  <BIBLEBOOK bnumber="%d">' % b)
            current = b
        out_lines.append('    <CHAPTER cnumber="%d">' % c)
        for v in range(1, count + 1):
            words = [rnd.choice(WORDS) for _ in range(rnd.randint(8, 30))]
            if rnd.random() < 0.08:
                words.insert(rnd.randrange(len(words)), rnd.choice(PHRASES))
            text = " ".join(words)
            r = rnd.random()
            if r < 0.05:
                cut = text.find(" ", len(text) // 2)
                text = text[:cut] + '<NOTE type="x-studynote">a note with faith</NOTE>' + text[cut:]
            elif r < 0.10:
                cut = text.find(" ", len(text) // 2)
                text = text[:cut] + ' <STYLE css="italic">in  style</STYLE> ' + text[cut:]
            elif r < 0.13:
                text = text.replace(" ", "  ", 2)
            elif r < 0.15:
                cut = text.find(" ", len(text) // 2)
                text = text[:cut] + "\n        " + text[cut:]
            index += 1
            out_lines.append('      <VERS vnumber="%d">%s</VERS>' % (v, text))
            if v == 1 and rnd.random() < 0.02:
                out_lines.append('      <VERS vnumber="0">heading</VERS>')
                out_lines.append('      <VERS vnumber="0">heading again</VERS>')
        out_lines.append("    </CHAPTER>")
    out_lines.append("  </BIBLEBOOK>")
    out_lines.append("</XMLBIBLE>")
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out_lines) + "\n")


def main():
    mode = sys.argv[1]
    if mode == "make":
        make(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5] if len(sys.argv) > 5 else "nt")
    elif mode == "verses":
        sys.stdout.buffer.write(("\n".join(verse_lines(sys.argv[2], sys.argv[3])) + "\n").encode("utf-8"))
    elif mode == "count":
        texts = [l[6:].lower() for l in verse_lines(sys.argv[2], sys.argv[3])]
        for term in sys.argv[4:]:
            t = term.lower()
            print(sum(1 for x in texts if t in x))
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main()
