"""Prints what openpyxl reads from a workbook, one fact a line, for the C++ tests."""
import datetime
import sys

import openpyxl


def esc(text):
    return (str(text).replace("\\", "\\\\").replace("\t", "\\t")
            .replace("\n", "\\n").replace("\r", "\\r"))


def main(path):
    book = openpyxl.load_workbook(path)
    print("ACTIVE\t" + esc(book.active.title))
    for sheet in book.worksheets:
        print("SHEET\t" + esc(sheet.title))
        print("MAXROW\t%d" % (sheet.max_row if sheet.max_row and sheet.cell(1, 1).value is not None
                              or sheet.max_row > 1 else 0))
        for letter, dim in sheet.column_dimensions.items():
            if dim.width is not None and dim.customWidth:
                print("WIDTH\t%s\t%r" % (letter, dim.width))
        for row in sheet.iter_rows():
            for cell in row:
                value = cell.value
                if value is None:
                    continue
                if cell.data_type == "f":
                    kind = "f"
                elif isinstance(value, datetime.datetime):
                    kind, value = "d", value.strftime("%Y-%m-%d %H:%M:%S")
                elif isinstance(value, bool):
                    kind = "b"
                elif isinstance(value, (int, float)):
                    kind = "n"
                    if isinstance(value, float) and value.is_integer():
                        value = int(value)
                else:
                    kind = "s"
                link = cell.hyperlink.target if cell.hyperlink is not None else ""
                print("CELL\t%s\t%s\t%s\t%s" % (cell.coordinate, kind, esc(value), esc(link or "")))


if __name__ == "__main__":
    main(sys.argv[1])
