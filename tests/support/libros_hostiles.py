#!/usr/bin/env python3
"""Writes .xlsx workbooks that a careless or hostile sender could hand in.

    libros_hostiles.py KIND FILE [N]

KIND:
  anidado       a sheet of 60,000 nested elements (a file of about a kilobyte)
  entidades     a sheet whose document type declares entities that expand a billion times
  bomba         a sheet that inflates to N MB (default 2048) of blanks from a small file
  tamano_falso  a sheet whose container declares it 4 GB
  columnas      N rows (default 4000), each with a cell in the last column a sheet can have
  genuino       N rows (default 100000) of the import's 38 columns, as a spreadsheet writes them
"""
import struct
import sys
import zipfile

NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
WORKBOOK = ('<workbook ' + NS + ' xmlns:r="http://schemas.openxmlformats.org/officeDocument/'
            '2006/relationships"><sheets><sheet name="Hoja1" sheetId="1" r:id="rId1"/>'
            '</sheets></workbook>')
RELS = ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
        'relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" '
        'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
        'sharedStrings" Target="sharedStrings.xml"/></Relationships>')
SHEET = 'xl/worksheets/sheet1.xml'


def libro(path, sheet_parts, strings=None):
    """Writes the workbook; sheet_parts is an iterable of str chunks of the sheet."""
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('[Content_Types].xml',
                   '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
        z.writestr('xl/workbook.xml', WORKBOOK)
        z.writestr('xl/_rels/workbook.xml.rels', RELS)
        if strings is not None:
            with z.open('xl/sharedStrings.xml', 'w', force_zip64=True) as f:
                f.write(('<sst ' + NS + '>').encode())
                for s in strings:
                    f.write(('<si><t>' + s + '</t></si>').encode())
                f.write(b'</sst>')
        with z.open(SHEET, 'w', force_zip64=True) as f:
            for part in sheet_parts:
                f.write(part.encode())


def anidado(path, n=60000):
    libro(path, ['<worksheet ' + NS + '><sheetData>', '<a>' * n, '</a>' * n,
                 '</sheetData></worksheet>'])


def entidades(path):
    decl = '<!ENTITY a0 "jajaja">' + ''.join(
        '<!ENTITY a%d "%s">' % (i, ('&a%d;' % (i - 1)) * 10) for i in range(1, 10))
    libro(path, ['<?xml version="1.0"?><!DOCTYPE worksheet [' + decl + ']><worksheet ' + NS +
                 '><sheetData><row r="1"><c r="B1" t="inlineStr"><is><t>&a9;</t></is></c></row>'
                 '</sheetData></worksheet>'])


def bomba(path, megas=2048):
    blancos = ' ' * (1024 * 1024)

    def partes():
        yield '<worksheet ' + NS + '><sheetData><row r="1"><c r="B1" t="inlineStr"><is><t>x'
        for _ in range(megas):
            yield blancos
        yield '</t></is></c></row></sheetData></worksheet>'
    libro(path, partes())


def tamano_falso(path):
    libro(path, ['<worksheet ' + NS + '><sheetData><row r="1"><c r="B1" t="inlineStr"><is><t>'
                 'uno</t></is></c></row></sheetData></worksheet>'])
    data = bytearray(open(path, 'rb').read())
    name = SHEET.encode()
    # The sheet's uncompressed size, in its local header and in the central
    # directory, set to 4 GB - 1.
    i = data.find(b'PK\x03\x04')
    while i >= 0:
        n, m = struct.unpack_from('<HH', data, i + 26)
        if data[i + 30:i + 30 + n] == name:
            struct.pack_into('<I', data, i + 22, 0xFFFFFFFF - 1)
        i = data.find(b'PK\x03\x04', i + 4)
    i = data.find(b'PK\x01\x02')
    while i >= 0:
        n = struct.unpack_from('<H', data, i + 28)[0]
        if data[i + 46:i + 46 + n] == name:
            struct.pack_into('<I', data, i + 24, 0xFFFFFFFF - 1)
        i = data.find(b'PK\x01\x02', i + 4)
    open(path, 'wb').write(bytes(data))


def columnas(path, n=4000):
    def partes():
        yield '<worksheet ' + NS + '><sheetData>'
        for r in range(1, n + 1):
            yield ('<row r="%d"><c r="B%d" t="inlineStr"><is><t>fila %d</t></is></c>'
                   '<c r="XFD%d"><v>%d</v></c></row>' % (r, r, r, r, r))
        yield '</sheetData></worksheet>'
    libro(path, partes())


def col(n):
    s = ''
    while n:
        n, r = divmod(n - 1, 26)
        s = chr(65 + r) + s
    return s


def genuino(path, n=100000):
    # Names, addresses and descriptions differ from row to row, as real ones do.
    strings = []

    def texto(s):
        strings.append(s)
        return '<c r="%%s" t="s"><v>%d</v></c>' % (len(strings) - 1)

    def partes():
        yield '<worksheet ' + NS + '><sheetData>'
        for r in range(1, n + 1):
            cells = {
                2: texto('Pedido %d' % r), 6: texto('Destinatario %d da Silva' % r),
                7: texto('São Paulo'), 8: texto('Cidade %d' % (r % 500)),
                9: texto('Rua das Flores %d, apto %d' % (r, r % 90)),
                10: '<c r="%%s"><v>5511%08d</v></c>' % r, 11: '<c r="%s"><v>13083970</v></c>',
                15: '<c r="%%s"><v>%d</v></c>' % (10000000 + r), 16: '<c r="%s"><v>2</v></c>',
                17: '<c r="%s"><v>0.5</v></c>', 19: texto('Camiseta talla %d' % (r % 7)),
                23: '<c r="%s"><v>12.5</v></c>', 24: '<c r="%s"><v>610910</v></c>',
                25: '<c r="%s"><v>20</v></c>', 26: '<c r="%s"><v>15</v></c>',
                27: '<c r="%s"><v>5</v></c>', 28: '<c r="%s"><v>0</v></c>',
                29: '<c r="%s"><v>0</v></c>', 30: texto('cliente%d@example.com' % r),
            }
            row = ''.join(cells[c] % (col(c) + str(r)) for c in sorted(cells))
            yield '<row r="%d">%s</row>' % (r, row)
        yield '</sheetData></worksheet>'
    # The strings are known once the sheet is written: write it to memory first.
    sheet = ''.join(partes())
    libro(path, [sheet], strings)


if __name__ == '__main__':
    kind, path = sys.argv[1], sys.argv[2]
    extra = [int(a) for a in sys.argv[3:]]
    {'anidado': anidado, 'entidades': entidades, 'bomba': bomba, 'tamano_falso': tamano_falso, 'columnas': columnas,
     'genuino': genuino}[kind](path, *extra)
