"""Prints what a workbook holds, read with openpyxl (a reader apart from the
writer under test): one line per sheet, merge, column width and cell."""
import sys

import openpyxl


def color(font):
    c = font.color
    if c is None or c.type != "rgb" or c.rgb in (None, "FF000000"):
        return "-"
    return str(c.rgb)[-6:]


def main(path):
    book = openpyxl.load_workbook(path)
    print("sheets\t" + "\t".join(book.sheetnames))
    print("active\t" + book.active.title)
    for ws in book.worksheets:
        for merged in sorted(str(r) for r in ws.merged_cells.ranges):
            print("merge\t%s\t%s" % (ws.title, merged))
        for letter, dim in sorted(ws.column_dimensions.items()):
            if dim.width and dim.customWidth:
                print("width\t%s\t%s\t%.2f" % (ws.title, letter, dim.width))
        for row in ws.iter_rows():
            for cell in row:
                if cell.value is None and cell.border.bottom.style is None:
                    continue
                value = cell.value
                kind = type(value).__name__
                if kind == "datetime":
                    value = value.strftime("%Y-%m-%d")
                print("\t".join([
                    "cell", ws.title, cell.coordinate, kind, str(value), cell.number_format,
                    "bold" if cell.font.b else "-", "italic" if cell.font.i else "-",
                    cell.font.name or "-", str(cell.font.sz or "-"), color(cell.font),
                    cell.alignment.horizontal or "-",
                    "L:" + (cell.border.left.style or "-") + " B:" + (cell.border.bottom.style or "-")]))


if __name__ == "__main__":
    main(sys.argv[1])
