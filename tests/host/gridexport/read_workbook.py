#!/usr/bin/python3
"""Prints a workbook's first sheet as the export tests check it, as JSON on one line:
{"sheet": name, "freeze": "A2", "rows": [[cell, ...], ...], "widths": [characters, ...]}
where a cell is null, {"text": ...}, {"number": ...} or {"date": "yyyy-mm-dd hh:mm:ss", "format": ...},
as openpyxl (the reader of many a spreadsheet program's files) types it; a cell filled with a
colour also has {"fill": "#rrggbb"}."""

import sys

sys.dont_write_bytecode = True

import datetime  # noqa: E402
import json  # noqa: E402

import openpyxl  # noqa: E402
from openpyxl.utils import get_column_letter  # noqa: E402


def typed(c):
    v = c.value
    if v is None:
        return None
    if isinstance(v, datetime.datetime):
        return {"date": v.strftime("%Y-%m-%d %H:%M:%S"), "format": c.number_format}
    if isinstance(v, bool):
        return {"bool": v}
    if isinstance(v, (int, float)):
        return {"number": v, "bold": bool(c.font and c.font.b)}
    return {"text": str(v), "bold": bool(c.font and c.font.b)}


def cell(c):
    out = typed(c)
    fill = c.fill
    if out is not None and fill is not None and fill.fill_type == "solid" and isinstance(fill.fgColor.rgb, str):
        out["fill"] = "#" + fill.fgColor.rgb[-6:].lower()
    return out


def main():
    book = openpyxl.load_workbook(sys.argv[1])
    sheet = book.worksheets[0]
    rows = [[cell(c) for c in row] for row in sheet.iter_rows()]
    widths = [sheet.column_dimensions[get_column_letter(i + 1)].width for i in range(sheet.max_column)]
    print(json.dumps({"sheet": sheet.title, "freeze": sheet.freeze_panes, "rows": rows, "widths": widths},
                     ensure_ascii=False))


if __name__ == "__main__":
    main()
