#!/usr/bin/env python3
"""Prints an INI file (UTF-8, as iconv made it) as JSON through Python's configparser:
{section: {key: value}}, keys as written. With --utf7 SECTION KEY it also decodes that value
from UTF-7 and prints it on a second line as JSON."""
import configparser
import json
import sys

parser = configparser.RawConfigParser(strict=True)
parser.optionxform = str
with open(sys.argv[1], encoding="utf-8-sig") as f:
    parser.read_file(f)
print(json.dumps({s: dict(parser[s]) for s in parser.sections()}, ensure_ascii=False, sort_keys=True))
if len(sys.argv) > 4 and sys.argv[2] == "--utf7":
    print(json.dumps(parser[sys.argv[3]][sys.argv[4]].encode("ascii").decode("utf-7"), ensure_ascii=False))
