"""Prints what Python's csv or json module reads from a text list, one field a line, for the
C++ tests: "ROW" starts each file's row, then "FIELD<TAB>column<TAB>type<TAB>value".

Text comes back as the hex of its bytes, the list's escapes ("\\\\" and "\\xHH") undone; a
size as "n" and its digits; a time as "t" and its seconds since 1970, read with its offset;
what is empty or null as "" and nothing. A size that is neither a JSON number nor CSV
digits comes as "?".

Usage: list_dump.py csv|jsonl FILE
"""
import csv
import datetime
import json
import re
import sys

TIMES = {"modified", "created", "accessed", "old_modified", "new_modified"}
ESCAPE = re.compile(rb"\\(\\|x[0-9A-Fa-f]{2})")


def unescaped(text):
    def byte(match):
        code = match.group(1)
        return b"\\" if code == b"\\" else bytes([int(code[1:], 16)])
    return ESCAPE.sub(byte, text.encode("utf-8"))


def field(key, value):
    if value is None or value == "":
        return "FIELD\t%s\t\t" % key
    if key in TIMES:
        seconds = datetime.datetime.fromisoformat(value).timestamp()
        return "FIELD\t%s\tt\t%d" % (key, seconds)
    if key == "size" or key.endswith("_size"):
        if not isinstance(value, int) and not value.isdigit():
            return "FIELD\t%s\t?\t%r" % (key, value)
        return "FIELD\t%s\tn\t%d" % (key, int(value))
    return "FIELD\t%s\ts\t%s" % (key, unescaped(value).hex())


def main(form, path):
    with open(path, encoding="utf-8", newline="") as f:
        if form == "csv":
            rows = csv.DictReader(f, strict=True)
        else:
            rows = (json.loads(line) for line in f)
        for row in rows:
            print("ROW")
            for key, value in row.items():
                print(field(key, value))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
