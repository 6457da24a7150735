#!/usr/bin/env python3
"""Prints a property-list file read by Python's plistlib as JSON (dates as ISO text, data as hex)."""
import datetime
import json
import plistlib
import sys


def plain(v):
    if isinstance(v, dict):
        return {k: plain(x) for k, x in v.items()}
    if isinstance(v, list):
        return [plain(x) for x in v]
    if isinstance(v, datetime.datetime):
        return v.isoformat()
    if isinstance(v, bytes):
        return v.hex()
    return v


with open(sys.argv[1], "rb") as f:
    print(json.dumps(plain(plistlib.load(f)), ensure_ascii=False, sort_keys=True))
