"""Prints where each link of a workbook leads, as urllib resolves it: the cell and the bytes
of the target path in hexadecimal, one link a line. Relative links count from the workbook."""
import pathlib
import sys
import urllib.parse

import openpyxl


def main(path):
    base = pathlib.Path(path).resolve().as_uri()
    for sheet in openpyxl.load_workbook(path).worksheets:
        for row in sheet.iter_rows():
            for cell in row:
                if cell.hyperlink is None or not cell.hyperlink.target:
                    continue
                url = urllib.parse.urljoin(base, cell.hyperlink.target)
                parts = urllib.parse.urlsplit(url)
                target = urllib.parse.unquote_to_bytes(parts.path)
                print("%s\t%s\t%s" % (cell.coordinate, parts.scheme, target.hex()))


if __name__ == "__main__":
    main(sys.argv[1])
