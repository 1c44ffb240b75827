#!/usr/bin/python3
"""Reads a workbook with openpyxl, a reader independent of the program's writer,
and prints what it holds as JSON: per sheet its name, frozen panes, and every
cell with its type, its value as Python gives it, its number format, whether it
is in italics, its fill colour and its note.

usage: /usr/bin/python3 readxlsx.py FILE.xlsx
"""
import datetime
import json
import sys

import openpyxl


def cell_of(cell):
    value = cell.value
    if value is None:
        return None
    if isinstance(value, datetime.datetime):
        kind, text = "datetime", value.isoformat()
    elif isinstance(value, datetime.time):
        kind, text = "time", value.isoformat()
    elif isinstance(value, bool):
        kind, text = "bool", str(value)
    elif isinstance(value, (int, float)):
        # repr gives the shortest text that reads back as the same double.
        kind, text = "number", repr(float(value))
    else:
        kind, text = "text", str(value)
    fill = cell.fill.fgColor.rgb if cell.fill and cell.fill.fill_type == "solid" else None
    return {
        "type": kind,
        "value": text,
        "format": cell.number_format,
        "italic": bool(cell.font and cell.font.i),
        "bold": bool(cell.font and cell.font.b),
        "fill": fill if isinstance(fill, str) else None,
        "note": cell.comment.text if cell.comment else None,
    }


def main():
    book = openpyxl.load_workbook(sys.argv[1])
    sheets = []
    for sheet in book.worksheets:
        rows = [[cell_of(c) for c in row] for row in sheet.iter_rows()]
        sheets.append({"name": sheet.title, "frozen": sheet.freeze_panes, "rows": rows})
    json.dump({"sheets": sheets}, sys.stdout)


main()
