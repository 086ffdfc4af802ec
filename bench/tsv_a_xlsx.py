#!/usr/bin/env python3
"""Writes tab-separated rows (CR LF lines) as an .xlsx workbook, as a spreadsheet saves them:
text in shared strings, numbers as number cells.

    tsv_a_xlsx.py ROWS.txt BOOK.xlsx
"""
import re
import sys
import zipfile
from xml.sax.saxutils import escape

NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
strings, index, rows = [], {}, []
for r, line in enumerate(open(sys.argv[1], encoding='utf-8', newline='').read().split('\r\n')[:-1], 1):
    cells = []
    for v in line.split('\t'):
        if not v:
            cells.append('<c/>')
        elif re.fullmatch(r'-?[1-9][0-9]*(\.[0-9]*[1-9])?|0', v) and len(v) < 15:
            cells.append('<c><v>%s</v></c>' % v)
        else:
            if v not in index:
                index[v] = len(strings)
                strings.append(v)
            cells.append('<c t="s"><v>%d</v></c>' % index[v])
    rows.append('<row r="%d">%s</row>' % (r, ''.join(cells)))
with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('xl/workbook.xml', '<workbook %s><sheets><sheet name="Hoja1" sheetId="1"/></sheets>'
               '</workbook>' % NS)
    z.writestr('xl/sharedStrings.xml', '<sst %s>%s</sst>' % (
        NS, ''.join('<si><t xml:space="preserve">%s</t></si>' % escape(s) for s in strings)))
    z.writestr('xl/worksheets/sheet1.xml', '<worksheet %s><sheetData>%s</sheetData></worksheet>' % (
        NS, ''.join(rows)))
