#!/usr/bin/env python3
"""The reference the listing benchmark measures against: Python's XlsxWriter in constant
memory, writing each file's folder, name, size and modification time (a real date cell) for
every folder below the given ones, as layout 4 does.

    xlsxwriter_reference.py OUTPUT.xlsx FOLDER...
"""

import datetime
import os
import sys

import xlsxwriter

MAX_ROWS = 1048576


def folders_below(top):
    """The folder and every folder below it, level by level."""
    level = [top]
    while level:
        below = []
        for folder in level:
            yield folder
            try:
                with os.scandir(folder) as entries:
                    below.extend(e.path for e in entries if e.is_dir(follow_symlinks=False))
            except OSError:
                pass
        level = below


def main():
    output, tops = sys.argv[1], sys.argv[2:]
    workbook = xlsxwriter.Workbook(output, {"constant_memory": True})
    date_format = workbook.add_format({"num_format": 22})
    sheet = workbook.add_worksheet()
    row = 0
    for top in tops:
        for folder in folders_below(top):
            with os.scandir(folder) as entries:
                for entry in entries:
                    if entry.is_dir() or entry.name.startswith("~"):
                        continue
                    facts = entry.stat()
                    if row == MAX_ROWS:
                        sheet = workbook.add_worksheet()
                        row = 0
                    sheet.write_string(row, 0, folder)
                    sheet.write_string(row, 1, entry.name)
                    sheet.write_number(row, 2, facts.st_size)
                    when = datetime.datetime.fromtimestamp(int(facts.st_mtime))
                    sheet.write_datetime(row, 3, when, date_format)
                    row += 1
    workbook.close()


if __name__ == "__main__":
    main()
