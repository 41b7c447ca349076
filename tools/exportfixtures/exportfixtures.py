#!/usr/bin/env python3
"""Writes the payroll program's export files of a company folder from a scenario.

    exportfixtures.py SCENARIO.json FOLDER

The scenario is JSON:

    {
      "kind": 1,
      "files": {                       # file name -> list of records
        "K_Szem06.dat": [{"key": "01", "name": "Kiss Ödön", "sex": "F"}],
        "K0608_3.dat": [{"key": "01", "B/C/62/B": 1000, "month_marks": [1, 2]}]
      },
      "disk_names": {"06BerCeg.dat": "06berceg.dat"},   # write under another name
      "tails": {"K0608_8.dat": "0102"},                 # bytes after the last record (hex)
      "raw_files": {"junk.dat": "00ff"},                # whole files as hex
      "text_files": {"evall06.dat": "8765432109"},
      "yearly_tables": {                                # 48-byte records of twelve Int32
        "BERKOT06.dat": {"rows": 59, "cells": [[37, 5, 120000]]}   # [row, month, value], from 1
      },
      "stored_returns": {                               # ABEV XML written by hand, Windows-1250
        "060804.xml": {"company": "Minta Kft", "tax_number": "12345678-2-41",
                       "from": "20060401", "to": "20060430",
                       "main": {"0C0001C0031AA": "1400"},
                       "persons": [{"name": "Kiss Anna", "taxid": "8111111111",
                                    "fields": {"0B0001C0062BA": "5"}}]}
      }
    }

"kind" picks the layouts: 1 the monthly 0608 return, 2 the 06081K data
provision, 3 the sole trader's 0658 return, 5 the monthly 06082 return, 6 the
annual 06084 return, 7 the monthly 0708 return. A record names its fields as the layouts below do; fields left out
are zero.
A text is a string, or {"text": ..., "further": true} to write the letters
that have one with the further DOS byte instead of the code-page-852 byte, or
{"text": ..., "length": N} to force the length byte. "raw": [[offset, "hex"]]
patches a record's bytes after encoding.

Only the standard library; the layouts are taken from the record tables of the
export format, not from the converter.
"""

import json
import math
import os
import struct
import sys

# Hungarian letters in DOS code page 852, and the further DOS byte that the
# payroll programs also write for eight of them.
CP852 = {
    "á": 0xA0, "é": 0x82, "ö": 0x94, "ü": 0x81, "ó": 0xA2, "ő": 0x8B, "ú": 0xA3, "ű": 0xFB,
    "í": 0xA1, "Á": 0xB5, "É": 0x90, "Ö": 0x99, "Ü": 0x9A, "Ó": 0xE0, "Ő": 0x8A, "Ú": 0xE9,
    "Ű": 0xEB, "Í": 0xD6,
}
FURTHER = {"ő": 0x93, "ű": 0x96, "Á": 0x8F, "Ó": 0x95, "Ő": 0xA7, "Ú": 0x97, "Ű": 0x98, "Í": 0x8D}


def encode_text(value):
    further = False
    if isinstance(value, dict):
        further = bool(value.get("further"))
        value = value.get("text", "")
    out = bytearray()
    for ch in str(value):
        if further and ch in FURTHER:
            out.append(FURTHER[ch])
        elif ch in CP852:
            out.append(CP852[ch])
        elif ord(ch) < 0x80:
            out.append(ord(ch))
        else:
            raise ValueError("no DOS byte for %r" % ch)
    return bytes(out)


def real48(value):
    """The 6-byte real nearest to value (exact for values that fit 40 bits)."""
    if value == 0:
        return bytes(6)
    sign = 0x80 if value < 0 else 0
    m, e = math.frexp(abs(value))  # abs = m * 2**e, 0.5 <= m < 1
    mant = m * 2  # 1 <= mant < 2
    exponent = e - 1 + 129
    fraction = round((mant - 1) * (1 << 39))
    if fraction == 1 << 39:
        fraction = 0
        exponent += 1
    if not 1 <= exponent <= 255:
        raise ValueError("%r does not fit a 6-byte real" % value)
    b = bytearray(6)
    b[0] = exponent
    for i in range(1, 5):
        b[i] = (fraction >> (8 * (i - 1))) & 0xFF
    b[5] = sign | ((fraction >> 32) & 0x7F)
    return bytes(b)


# Field kinds: ("text", slot) length byte + characters in a slot of that many
# bytes; ("int32",) ("int16",) little-endian; ("byte",); ("char",) one
# character; ("real48",); ("bytes", n) a list of n bytes.
def fields(*items):
    return {name: (offset,) + kind for name, offset, kind in items}


def run(prefix, offset, first, count, step=4, kind=("int32",)):
    return [("%s%d" % (prefix, first + k), offset + step * k, kind) for k in range(count)]


TEXT = lambda slot: ("text", slot)  # noqa: E731
INT = ("int32",)
CHAR = ("char",)

ITEM_BASES = {"occupation": (113, 23), "working": (573, 23), "suspension": (1033, 21)}

LAYOUTS = {
    1: {
        "06BerCeg.dat": (773, fields(
            ("name", 0, TEXT(31)), ("postal_code", 31, TEXT(5)), ("town", 36, TEXT(31)),
            ("street", 67, TEXT(31)), ("street_type", 98, TEXT(9)), ("house", 107, TEXT(11)),
            ("floor", 118, TEXT(6)), ("door", 124, TEXT(6)), ("tax_number", 130, TEXT(21)),
            ("kind_mark", 151, TEXT(2)))),
        "K_Szem06.dat": (55, fields(
            ("key", 0, TEXT(7)), ("name", 7, TEXT(31)), ("taxid", 38, TEXT(12)), ("sex", 50, CHAR),
            ("citizenship", 51, TEXT(4)))),
        "K0608_A.dat": (215, fields(("month", 0, TEXT(3)), *run("row", 3, 1, 53))),
        "K0608_3.dat": (522, fields(
            ("key", 0, TEXT(7)), ("B/C/61/D", 7, INT),
            ("B/C/62/B", 11, INT), ("B/C/62/C", 15, INT), ("B/C/62/D", 19, INT),
            ("B/C/63/B", 23, INT), ("B/C/63/C", 27, INT), ("B/C/63/D", 31, INT),
            ("B/C/64/D", 35, INT), ("B/C/65/D", 39, INT),
            ("B/C/66/B", 43, INT), ("B/C/66/C", 47, INT), ("B/C/66/D", 51, INT),
            ("B/C/67/D", 55, INT), ("B/C/68/B", 59, INT),
            ("B/C/69/B", 63, INT), ("B/C/69/C", 67, INT), ("B/C/69/D", 71, INT),
            ("B/C/70/B", 75, INT), ("B/C/70/C", 79, INT), ("B/C/70/D", 83, INT),
            *[("B/C/%d/B" % (71 + k), 87 + 4 * k, INT) for k in range(18)],
            ("B/C/89/D", 159, INT), ("C/C/91/D", 163, INT),
            ("C/C/92/B", 167, INT), ("C/C/92/C", 171, INT), ("C/C/92/D", 175, INT),
            ("C/C/96/D", 215, INT), ("C/D/101/A", 223, INT), ("C/D/102/A", 227, INT),
            ("C/E/108/B", 243, INT), ("C/E/109/B", 247, INT),
            ("C/E/110/B", 251, INT), ("C/E/110/D", 255, INT), ("C/E/110/E", 259, INT),
            ("C/E/111/B", 263, INT), ("C/E/111/D", 267, INT), ("C/E/111/E", 271, INT),
            ("C/E/112/B", 275, INT), ("C/E/112/D", 279, INT), ("C/E/112/E", 283, INT),
            ("C/E/113/B", 303, INT), ("C/E/113/D", 307, INT), ("C/E/113/E", 311, INT),
            ("C/E/114/B", 315, INT), ("C/E/114/D", 319, INT), ("C/E/114/E", 323, INT),
            ("C/E/115/B", 327, INT), ("C/E/115/C", 331, INT), ("C/E/115/D", 335, INT),
            ("C/E/115/E", 339, INT), ("C/E/117/B", 359, INT), ("C/E/117/C", 363, INT),
            ("C/E/118/B", 367, INT), ("C/E/118/C", 371, INT), ("C/E/118/D", 375, INT),
            ("C/E/118/E", 379, INT),
            *[("D/C/%d/A" % (122 + k), 383 + 4 * k, INT) for k in range(10)],
            ("month_marks", 487, ("bytes", 12)),
            ("B/C/62/A", 499, CHAR), ("B/C/66/A", 500, CHAR), ("B/C/69/A", 501, CHAR),
            ("B/C/70/A", 502, CHAR), ("D/C/121/A", 504, TEXT(9)), ("B/C/67/A", 513, ("byte",)),
            ("D/C/136/A", 514, TEXT(8)))),
    },
}

# Sheets E ("K0608_6.dat") and F ("K0608_7.dat") share one layout; amounts are
# named by the row of sheet E.
_EF = (1481, fields(
    ("key", 0, TEXT(7)), ("relationship", 9, TEXT(3)), ("mark", 12, CHAR), ("reason1", 13, CHAR),
    ("reason2", 14, CHAR), ("insured_from", 15, TEXT(9)), ("insured_to", 24, TEXT(9)),
    ("r142", 33, INT), ("r144", 41, INT), ("r145", 45, INT), *run("r", 49, 146, 6), *run("r", 73, 152, 10),
    ("fund", 1453, TEXT(5)), ("fund_from", 1458, TEXT(9)), ("fund_to", 1467, TEXT(9)),
    ("fund_amount", 1476, INT)))
LAYOUTS[1]["K0608_6.dat"] = _EF
LAYOUTS[1]["K0608_7.dat"] = _EF
LAYOUTS[1]["K0608_8.dat"] = (133, fields(
    ("key", 0, TEXT(7)), ("from", 7, TEXT(9)), ("to", 16, TEXT(9)), ("relationship", 25, TEXT(5)),
    ("char30", 30, CHAR), ("char31", 31, CHAR), *run("r", 32, 202, 9), *run("r", 68, 212, 16)))
LAYOUTS[1]["K0608_9.dat"] = (116, fields(
    ("key", 0, TEXT(7)), ("relationship", 7, TEXT(5)), ("mark", 12, CHAR), ("from", 14, TEXT(9)),
    ("to", 23, TEXT(9)), *run("r", 34, 230, 5), ("from2", 54, TEXT(9)), ("to2", 63, TEXT(9)),
    *run("r", 74, 236, 5), ("from3", 94, TEXT(9)), ("to3", 103, TEXT(9)), ("r242", 112, INT)))
LAYOUTS[1]["K0608_10.dat"] = (136, fields(
    ("key", 0, TEXT(7)), ("relationship", 7, TEXT(5)), ("from", 12, TEXT(9)), ("to", 21, TEXT(9)),
    ("r256", 30, INT), ("r258", 38, INT), ("r259", 42, INT), ("r260", 46, INT), ("r262", 54, INT),
    ("r263", 58, INT), ("r265", 66, INT), ("r266", 70, INT), ("from2", 74, TEXT(9)), ("to2", 83, TEXT(9)),
    ("r268", 92, INT), ("r270", 100, INT), ("r271", 104, INT), ("r272", 108, INT), ("r274", 116, INT),
    ("r275", 120, INT), ("r277", 128, INT), ("r278", 132, INT)))
LAYOUTS[1]["K0608_11.dat"] = (76, fields(
    ("key", 0, TEXT(7)), ("relationship", 7, TEXT(5)), *run("r", 12, 280, 8), *run("r", 44, 288, 8)))


# The yearly tables of the payroll program: twelve month values per record.
for _name in ("K0608AFT.dat", "K0608AE.dat", "BERKOT06.dat", "KEREK06.dat"):
    LAYOUTS[1][_name] = (48, fields(*run("m", 0, 1, 12)))

# The accounting program's export: the main-sheet data and one record per
# person with 6-byte real amounts, named by the field each feeds.
LAYOUTS[1]["T0608A.dat"] = (238, fields(
    ("name", 0, TEXT(41)), ("tax_number", 41, TEXT(12)), ("postal_code", 53, TEXT(5)), ("town", 58, TEXT(41)),
    ("street", 99, TEXT(41)), ("house", 140, TEXT(11)), ("floor", 151, TEXT(6)), ("door", 157, TEXT(6)),
    ("contact", 163, TEXT(41)), ("phone", 204, TEXT(16)), ("from", 220, TEXT(9)), ("to", 229, TEXT(9))))
REAL = ("real48",)
LAYOUTS[1]["T0608M.dat"] = (161, fields(
    ("name", 0, TEXT(61)), ("taxid", 61, TEXT(11)), ("tax_number", 72, TEXT(12)), ("card", 84, TEXT(8)),
    ("farm", 92, TEXT(9)), ("registration", 101, TEXT(11)), ("from", 112, TEXT(9)), ("to", 121, TEXT(9)),
    ("D/C/132/A", 130, REAL), ("D/C/133/A", 136, REAL), ("D/C/134/A", 142, REAL), ("D/C/135/A", 148, REAL),
    ("C/D/102/A", 154, REAL), ("flag", 160, ("byte",))))


# ---- The 06084 annual return (kind 6) ---------------------------------------


def _layouts_06084():
    """The files of the 06084 return, named as the 06084 record tables name them."""
    L = {}
    L["06BerCeg.dat"] = (937, dict(LAYOUTS[1]["06BerCeg.dat"][1]))
    L["K_Szem84.dat"] = (177, fields(
        ("key", 0, TEXT(7)), ("name", 7, TEXT(31)), ("taxid", 38, TEXT(12)), ("sex", 50, CHAR),
        ("citizenship", 51, TEXT(4)), ("birth_name", 55, TEXT(41)), ("mother", 96, TEXT(41)),
        ("birth_place", 137, TEXT(31)), ("birth_date", 168, TEXT(9))))
    L["K06084_A.dat"] = (219, fields(("marker", 0, TEXT(219))))
    bcd = [("key", 0, TEXT(7))]
    # Every Int32 cell of the B-C-D record, slots of computed cells included.
    for name, offset in (
            ("B/C/61/D", 7), ("B/C/62/B", 11), ("B/C/62/C", 15), ("B/C/62/D", 19), ("B/C/63/B", 23),
            ("B/C/63/C", 27), ("B/C/63/D", 31), ("B/C/64/D", 35), ("B/C/65/D", 39), ("B/C/66/B", 43),
            ("B/C/66/C", 47), ("B/C/66/D", 51), ("B/C/67/D", 55), ("B/C/68/B", 59), ("B/C/69/B", 63),
            ("B/C/69/C", 67), ("B/C/69/D", 71), ("B/C/70/B", 75), ("B/C/70/C", 79), ("B/C/70/D", 83),
            ("B/C/81/B", 127), ("B/C/85/B", 143), ("B/C/87/B", 151), ("C/C/91/D", 163), ("C/C/92/B", 167),
            ("C/C/92/C", 171), ("C/C/92/D", 175), ("C/D/101/A", 223), ("C/D/101/B", 227), ("C/D/102/B", 231),
            ("C/D/104/B", 239), ("C/E/108/B", 255), ("C/E/109/B", 259), ("C/E/110/A", 543),
            ("C/E/119/B", 379), ("C/E/119/C", 383)):
        bcd.append((name, offset, INT))
    bcd += [("B/C/%d/B" % (71 + k), 87 + 4 * k, INT) for k in range(9)]
    for row, offset in ((110, 263), (111, 275), (113, 299), (114, 311), (115, 323), (116, 335)):
        bcd += [("C/E/%d/B" % row, offset, INT), ("C/E/%d/D" % row, offset + 4, INT),
                ("C/E/%d/E" % row, offset + 8, INT)]
    bcd += [("C/E/117/%s" % c, 347 + 4 * k, INT) for k, c in enumerate("BCDE")]
    bcd += [("D/C/%d/A" % (122 + k), 403 + 4 * k, INT) for k in range(10)]
    bcd += [("month_flags", 547, ("bytes", 12)), ("D/D/137/A", 563, CHAR), ("D/C/121/A", 564, TEXT(9)),
            ("B/C/67/A", 573, ("byte",)), ("D/C/136/A", 574, TEXT(8))]
    L["K6084_3.dat"] = (582, fields(*bcd))
    period = (1523, fields(
        ("key", 0, TEXT(7)), ("employment", 9, TEXT(3)), ("preferential", 12, CHAR), ("reason_pension", 13, CHAR),
        ("reason_health4", 14, CHAR), ("reason_kind", 15, CHAR), ("reason_cash", 16, CHAR),
        ("insured_from", 17, TEXT(9)), ("insured_to", 26, TEXT(9)), *run("r", 35, 152, 30),
        ("fund", 1495, TEXT(5)), ("fund_from", 1500, TEXT(9)), ("fund_to", 1509, TEXT(9)),
        ("fund_days", 1518, INT), ("fund_returned", 1522, ("byte",))))
    period[1]["__items__"] = {"occupation": (155, 23), "working": (615, 23), "suspension": (1075, 21)}
    L["K6084_6.dat"] = period  # amounts named by the row of sheet E
    L["K6084_7.dat"] = period
    L["K6084_8.dat"] = (177, fields(
        ("key", 0, TEXT(7)), ("from", 7, TEXT(9)), ("to", 16, TEXT(9)), ("employment", 25, TEXT(3)),
        ("char30", 30, CHAR), ("char31", 31, CHAR), *run("r", 32, 262, 36)))
    L["K6084_9.dat"] = (132, fields(
        ("key", 0, TEXT(7)), ("employment", 7, TEXT(5)), ("char12", 12, CHAR), ("char13", 13, CHAR),
        ("from", 14, TEXT(9)), ("to", 23, TEXT(9)), *run("r", 34, 301, 7), ("from2", 62, TEXT(9)),
        ("to2", 71, TEXT(9)), *run("r", 82, 309, 7), ("from3", 110, TEXT(9)), ("to3", 119, TEXT(9)),
        ("r318", 128, INT)))
    L["K6084_10.dat"] = (152, fields(
        ("key", 0, TEXT(7)), ("employment", 7, TEXT(5)), ("from", 12, TEXT(9)), ("to", 21, TEXT(9)),
        *run("r", 30, 322, 13), ("from2", 82, TEXT(9)), ("to2", 91, TEXT(9)), *run("r", 100, 338, 13)))
    L["K6084_11.dat"] = (87, fields(
        ("key", 0, TEXT(7)), ("employment", 7, TEXT(3)), ("preferential", 10, TEXT(5)), ("r361", 15, INT),
        *run("r", 23, 363, 4), *run("r", 39, 367, 4), *run("r", 55, 375, 8)))
    # 54 rows of twelve months: "cells" [[row, month, value], ...], from 1.
    L["K06084E.dat"] = (2592, fields(("cells", 0, ("grid", 54, 12))))
    L["T06084A.dat"] = LAYOUTS[1]["T0608A.dat"]
    person = dict(LAYOUTS[1]["T0608M.dat"][1])
    person["C/D/104/B"] = person.pop("C/D/102/A")  # the advance withheld feeds row 104 here
    person.update(fields(
        ("sex", 161, ("byte",)), ("citizenship", 162, TEXT(4)), ("birth_name", 166, TEXT(61)),
        ("birth_place", 227, TEXT(41)), ("birth_date", 268, TEXT(9)), ("mother", 277, TEXT(61))))
    L["T06084M.dat"] = (338, person)
    return L


LAYOUTS[6] = _layouts_06084()


# ---- The 06081K data provision (kind 2) ------------------------------------


def _layouts_06081():
    """The files of the 06081K data provision, named by the 06081K sheet rows."""
    L = {}
    L["06BerCeg.dat"] = LAYOUTS[6]["06BerCeg.dat"]
    L["K_Szem81.dat"] = LAYOUTS[1]["K_Szem06.dat"]
    bcd = [("key", 0, TEXT(7))]
    for name, offset in (
            ("B/C/61/D", 7), ("B/C/62/B", 11), ("B/C/62/C", 15), ("B/C/62/D", 19), ("B/C/63/B", 23),
            ("B/C/63/C", 27), ("B/C/63/D", 31), ("B/C/64/D", 35), ("B/C/65/D", 39), ("B/C/66/B", 43),
            ("B/C/66/C", 47), ("B/C/66/D", 51), ("B/C/67/D", 55), ("B/C/68/B", 59), ("B/C/69/B", 63),
            ("B/C/69/C", 67), ("B/C/69/D", 71), ("B/C/70/B", 75), ("B/C/70/C", 79), ("B/C/70/D", 83),
            ("B/C/85/B", 143), ("B/C/87/B", 151), ("B/C/89/D", 159), ("C/C/91/D", 163), ("C/C/92/B", 167),
            ("C/C/92/C", 171), ("C/C/92/D", 175), ("C/C/96/D", 215), ("C/D/101/A", 223), ("C/D/102/A", 227),
            ("C/E/108/B", 243), ("C/E/109/B", 247), ("C/E/117/B", 359), ("C/E/117/C", 363)):
        bcd.append((name, offset, INT))
    bcd += [("B/C/%d/B" % (71 + k), 87 + 4 * k, INT) for k in range(9)]
    for row, offset in ((110, 251), (111, 263), (112, 275), (113, 303), (114, 315)):
        bcd += [("C/E/%d/B" % row, offset, INT), ("C/E/%d/D" % row, offset + 4, INT),
                ("C/E/%d/E" % row, offset + 8, INT)]
    bcd += [("C/E/115/%s" % c, 327 + 4 * k, INT) for k, c in enumerate("BCDE")]
    bcd += [("C/E/118/%s" % c, 367 + 4 * k, INT) for k, c in enumerate("BCDE")]
    bcd += [("D/C/%d/A" % (122 + k), 383 + 4 * k, INT) for k in range(10)]
    bcd += [("months", 487, ("bytes", 12)), ("D/D/137/A", 503, CHAR), ("D/C/121/A", 504, TEXT(9)),
            ("B/C/67/A", 513, ("byte",)), ("D/C/136/A", 514, TEXT(8))]
    L["K0681_3.dat"] = (522, fields(*bcd))
    # Sheets E ("K0681_6.dat") and F ("K0681_7.dat") share one layout; amounts
    # are named by the row of sheet E.
    period = (1481, fields(
        ("key", 0, TEXT(7)), ("employment", 9, TEXT(3)), ("mark", 12, CHAR), ("reason1", 13, CHAR),
        ("reason2", 14, CHAR), ("insured_from", 15, TEXT(9)), ("insured_to", 24, TEXT(9)),
        ("r152", 33, INT), ("r154", 41, INT), ("r155", 45, INT), *run("r", 49, 156, 16),
        ("fund", 1453, TEXT(5)), ("fund_from", 1458, TEXT(9)), ("fund_to", 1467, TEXT(9)),
        ("fund_amount", 1476, INT)))
    L["K0681_6.dat"] = period
    L["K0681_7.dat"] = period
    L["K0681_8.dat"] = (133, fields(
        ("key", 0, TEXT(7)), ("from", 7, TEXT(9)), ("to", 16, TEXT(9)), ("employment", 25, TEXT(5)),
        ("char30", 30, CHAR), ("char31", 31, CHAR), *run("r", 32, 212, 9), *run("r", 68, 222, 16)))
    L["K0681_9.dat"] = (116, fields(
        ("key", 0, TEXT(7)), ("employment", 7, TEXT(5)), ("mark", 12, CHAR), ("from", 14, TEXT(9)),
        ("to", 23, TEXT(9)), *run("r", 34, 240, 5), ("from2", 54, TEXT(9)), ("to2", 63, TEXT(9)),
        *run("r", 74, 246, 5), ("from3", 94, TEXT(9)), ("to3", 103, TEXT(9)), ("r252", 112, INT)))
    L["K0681_10.dat"] = (136, fields(
        ("key", 0, TEXT(7)), ("employment", 7, TEXT(5)), ("from", 12, TEXT(9)), ("to", 21, TEXT(9)),
        ("r266", 30, INT), ("r268", 38, INT), ("r269", 42, INT), ("r270", 46, INT), ("r272", 54, INT),
        ("r273", 58, INT), ("r275", 66, INT), ("r276", 70, INT), ("from2", 74, TEXT(9)), ("to2", 83, TEXT(9)),
        ("r278", 92, INT), ("r280", 100, INT), ("r281", 104, INT), ("r282", 108, INT), ("r284", 116, INT),
        ("r285", 120, INT), ("r287", 128, INT), ("r288", 132, INT)))
    L["K0681_11.dat"] = (76, fields(
        ("key", 0, TEXT(7)), ("employment", 7, TEXT(5)), *run("r", 12, 290, 8), *run("r", 44, 298, 8)))
    L["T06081A.dat"] = LAYOUTS[1]["T0608A.dat"]
    L["T06081M.dat"] = LAYOUTS[1]["T0608M.dat"]
    return L


LAYOUTS[2] = _layouts_06081()


# ---- The sole trader's 0658 return (kind 3) --------------------------------


def _layouts_0658():
    """The two files of the 0658 return."""
    L = {}
    L["K_szem58.dat"] = (300, fields(
        ("key", 0, TEXT(7)), ("name", 7, TEXT(31)), ("taxid", 38, TEXT(12)), ("from", 50, TEXT(9)),
        ("to", 59, TEXT(9)), ("sex", 68, CHAR), ("citizenship", 69, TEXT(4)), ("postal_code", 73, TEXT(5)),
        ("town", 78, TEXT(31)), ("street", 109, TEXT(31)), ("street_type", 140, TEXT(9)),
        ("house", 149, TEXT(11)), ("floor", 160, TEXT(6)), ("door", 166, TEXT(6)), ("contact", 172, TEXT(31)),
        ("phone", 203, TEXT(21)), *run("r", 224, 11, 19)))
    sheet_f = (273, fields(
        ("key", 0, TEXT(7)), ("employment", 9, TEXT(3)), ("from", 12, TEXT(9)), ("to", 21, TEXT(9)),
        ("r95_code", 250, TEXT(5)), ("r95_from", 255, TEXT(9)), ("r95_to", 264, TEXT(9))))
    # Five main-activity items (23 bytes) and five suspensions (21 bytes).
    sheet_f[1]["__items__"] = {"occupation": (30, 23), "suspension": (145, 21), "count": 5}
    L["K0658_4.dat"] = sheet_f
    return L


LAYOUTS[3] = _layouts_0658()


# ---- The 0708 monthly return (kind 7) ----------------------------------------


def _layouts_0708():
    """The 2007 payroll export and the accounting program's 0708 files. Amount
    runs are named by their offsets ("o36"); entry arrays are lists of objects."""
    def amounts(first, last):
        return [("o%d" % o, o, INT) for o in range(first, last + 1, 4)]

    def dates(prefix, offset):
        return [(prefix + "from", offset, TEXT(9)), (prefix + "to", offset + 9, TEXT(9))]

    entry = lambda code_slot: fields(("code", 0, TEXT(code_slot)), ("from", code_slot, TEXT(9)),  # noqa: E731
                                     ("to", code_slot + 9, TEXT(9)))
    working = fields(("kind", 0, CHAR), ("hours", 3, ("int16",)), ("from", 5, TEXT(9)), ("to", 14, TEXT(9)))
    relation = ("int16",)
    employment = (726, fields(
        ("key", 0, TEXT(7)), ("relation", 7, relation), ("type", 9, TEXT(3)), ("discount", 12, TEXT(3)),
        ("reason1", 15, CHAR), ("reason2", 16, CHAR), ("reason3", 17, CHAR), *dates("", 18),
        *amounts(36, 212),
        ("occupations", 216, ("list", 5, 23, entry(5))),
        ("working", 331, ("list", 5, 23, working)),
        ("suspensions", 446, ("list", 12, 21, entry(3))),
        ("membership", 698, TEXT(5)), ("membership_from", 703, TEXT(9)), ("membership_to", 712, TEXT(9)),
        ("service_days", 721, INT), ("returned", 725, ("byte",))))
    real = ("real48",)
    out = {
        "07BerCeg.dat": (773, fields(
            ("name", 0, TEXT(31)), ("postal_code", 31, TEXT(5)), ("town", 36, TEXT(31)),
            ("street", 67, TEXT(31)), ("street_type", 98, TEXT(9)), ("house", 107, TEXT(11)),
            ("floor", 118, TEXT(6)), ("door", 124, TEXT(6)), ("tax_number", 130, TEXT(447)),
            ("contact", 577, TEXT(31)), ("phone", 608, TEXT(144)), ("taxpayer_id", 752, TEXT(21)))),
        "K_Szem07.dat": (195, fields(
            ("key", 0, TEXT(7)), ("month", 7, TEXT(3)), ("name", 10, TEXT(31)), ("taxid", 41, TEXT(12)),
            ("ssn", 53, TEXT(10)), ("sex", 63, CHAR), ("pensioner", 64, ("byte",)), ("citizenship", 65, TEXT(4)),
            ("birth_name", 69, TEXT(41)), ("mother", 110, TEXT(41)), ("birth_place", 151, TEXT(31)),
            ("birth_date", 182, TEXT(9)), ("fund", 191, TEXT(4)))),
        "K0708_4.dat": (546, fields(
            ("key", 0, TEXT(7)), *amounts(7, 503), ("month_flags", 507, ("bytes", 12)),
            ("c519", 519, CHAR), ("c520", 520, CHAR), ("c521", 521, CHAR), ("t522", 522, TEXT(9)),
            ("b531", 531, ("byte",)), ("reason", 532, TEXT(7)), ("real539", 539, real))),
        "K0708_8.dat": employment,
        "K0708_9.dat": employment,
        "K0708_10.dat": (111, fields(
            ("key", 0, TEXT(7)), *dates("", 7), ("type", 25, TEXT(3)), ("discount", 28, TEXT(3)),
            ("relation", 31, relation), *amounts(33, 105), ("selector", 110, CHAR))),
        "K0708_11.dat": (172, fields(
            ("key", 0, TEXT(7)), ("type", 7, TEXT(3)), ("relation", 10, relation), *dates("", 14),
            ("reason1", 32, CHAR), ("reason2", 33, CHAR), *amounts(34, 78), *dates("earlier_", 82),
            ("reason3", 100, CHAR), ("reason4", 101, CHAR), *amounts(102, 146), *dates("sick_", 150),
            ("o168", 168, INT))),
        "K0708_12.dat": (184, fields(
            ("key", 0, TEXT(7)), ("type", 7, TEXT(3)), ("relation", 10, relation), *dates("n_", 12),
            *amounts(30, 94), *dates("o_", 98), *amounts(116, 180))),
        "K0708_13.dat": (206, fields(
            ("key", 0, TEXT(7)), ("type", 7, TEXT(3)), ("relation", 10, relation), *amounts(12, 52),
            ("starts", 56, ("textrun", 5, 15)), ("ends", 131, ("textrun", 5, 15)))),
        "T0708A.dat": (281, fields(
            ("name", 0, TEXT(41)), ("tax_number", 41, TEXT(12)), ("seat1", 53, TEXT(5)), ("seat2", 58, TEXT(41)),
            ("seat3", 99, TEXT(41)), ("seat4", 140, TEXT(21)), ("seat5", 161, TEXT(9)), ("seat6", 170, TEXT(9)),
            ("seat7", 179, TEXT(9)), ("seat8", 188, TEXT(9)), ("seat9", 197, TEXT(9)), ("contact", 206, TEXT(41)),
            ("phone", 247, TEXT(16)), *dates("", 263))),
        "T0708M.dat": (350, fields(
            ("name", 0, TEXT(61)), ("taxid", 61, TEXT(11)), ("tax_number", 72, TEXT(12)), ("licence", 84, TEXT(8)),
            ("farm", 92, TEXT(9)), ("registration", 101, TEXT(11)), *dates("", 112),
            ("r130", 130, real), ("r136", 136, real), ("r142", 142, real), ("r148", 148, real),
            ("r154", 154, real), ("withholding", 160, ("byte",)), ("sex", 161, ("byte",)),
            ("citizenship", 162, TEXT(4)), ("birth_name", 166, TEXT(61)), ("birth_place", 227, TEXT(41)),
            ("birth_date", 268, TEXT(9)), ("mother", 277, TEXT(61)), ("ssn", 338, TEXT(12)))),
    }
    for name in ("BERKOT07.dat", "KEREK07.dat"):
        out[name] = (48, fields(*run("m", 0, 1, 12)))
    return out


LAYOUTS[7] = _layouts_0708()

# The form identifiers and versions of a stored return, by kind.
STORED_FORMS = {1: (("0608A", "2.13"), ("0608M", "2.12")), 7: (("0708A", "2.2"), ("0708M", "1.15"))}


# ---- The 06082 monthly return (kind 5) ---------------------------------------


def _add_06082_layouts():
    """Kind 5, the 06082 return."""
    b_pairs = [("B/C/81/D", 7), ("B/C/82/B", 11), ("B/C/82/C", 15), ("B/C/83/B", 23), ("B/C/83/C", 27),
               ("B/C/84/D", 35), ("B/C/85/D", 39), ("B/C/86/B", 43), ("B/C/86/C", 47), ("B/C/87/D", 55),
               ("B/C/88/B", 59), ("B/C/89/B", 63), ("B/C/89/C", 67), ("B/C/90/B", 75), ("B/C/90/C", 79),
               ("C/C/111/D", 163), ("C/C/112/B", 167), ("C/C/112/C", 171), ("C/C/112/D", 175),
               ("C/C/113/D", 179), ("C/D/121/A", 223), ("C/D/121/B", 227), ("C/D/122/B", 231),
               ("C/E/139/B", 379), ("C/E/139/C", 383)]
    bcd = [(n, o, INT) for n, o in b_pairs]
    bcd += [("B/C/%d/B" % (91 + k), 87 + 4 * k, INT) for k in range(18)]
    bcd += [("C/C/%d/%s" % (114 + k // 4, "ABCD"[k % 4]), 183 + 4 * k, INT) for k in range(8)]
    bcd += [("C/E/%d/B" % (125 + k), 243 + 4 * k, INT) for k in range(5)]
    bcd += [("C/E/%d/%s" % (130 + k // 3, "BDE"[k % 3]), 263 + 4 * k, INT) for k in range(21)]
    bcd += [("C/E/%d/%s" % (137 + k // 4, "BCDE"[k % 4]), 347 + 4 * k, INT) for k in range(8)]
    bcd += [("D/C/%d/A" % (142 + k), 403 + 4 * k, INT) for k in range(15)]
    bcd += [("month_marks", 487, ("bytes", 12)), ("B/C/82/A", 499, CHAR), ("B/C/86/A", 500, CHAR),
            ("B/C/89/A", 501, CHAR), ("B/C/90/A", 502, CHAR), ("D/C/141/A", 504, TEXT(9)),
            ("B/C/87/A", 513, ("byte",)), ("D/C/157/A", 514, TEXT(8))]
    dated = lambda code_slot: fields(("code", 0, TEXT(code_slot)), ("from", code_slot, TEXT(9)),  # noqa: E731
                                     ("to", code_slot + 9, TEXT(9)))
    working = fields(("kind", 0, CHAR), ("hours", 3, ("int16",)), ("from", 5, TEXT(9)), ("to", 14, TEXT(9)))
    items = fields(
        ("key", 0, TEXT(7)), ("quality", 9, TEXT(3)), ("discount", 12, CHAR), ("char13", 13, CHAR),
        ("char14", 14, CHAR), ("char15", 15, CHAR), ("from", 16, TEXT(9)), ("to", 25, TEXT(9)),
        *[("a%d" % (34 + 4 * k), 34 + 4 * k, INT) for k in range(30)],
        ("jobs", 154, ("list", 20, 23, dated(5))), ("working", 614, ("list", 20, 23, working)),
        ("statuses", 1074, ("list", 20, 21, dated(3))),
        ("fund", 1494, TEXT(5)), ("fund_from", 1499, TEXT(9)), ("fund_to", 1508, TEXT(9)),
        ("fund_amount", 1517, INT), ("fund_mark", 1521, ("byte",)))
    layouts = {
        "06BerCeg.dat": (937, LAYOUTS[1]["06BerCeg.dat"][1]),
        "K_Szem82.dat": (177, fields(
            ("key", 0, TEXT(7)), ("name", 7, TEXT(31)), ("taxid", 38, TEXT(12)), ("sex", 50, CHAR),
            ("citizenship", 51, TEXT(4)), ("birth_name", 55, TEXT(41)), ("mother", 96, TEXT(41)),
            ("birth_place", 137, TEXT(31)), ("birth_date", 168, TEXT(9)))),
        "K06082_A.dat": (255, fields(("month", 0, TEXT(3)), *run("row", 3, 1, 63))),
        "K0682_3.dat": (522, fields(("key", 0, TEXT(7)), *bcd)),
        "K0682_6.dat": (1522, items),
        "K0682_7.dat": (1522, items),
        "K0682_8.dat": (114, fields(
            ("key", 0, TEXT(7)), ("from", 7, TEXT(9)), ("to", 16, TEXT(9)), ("quality", 25, TEXT(7)),
            *[("a%d" % o, o, INT) for o in (32, 36, 40, 64, 68, 72, 92, 100, 104)], ("section", 113, CHAR))),
        "K0682_9.dat": (132, fields(
            ("key", 0, TEXT(7)), ("quality", 7, TEXT(5)), ("reason", 12, CHAR), ("from", 14, TEXT(9)),
            ("to", 23, TEXT(9)), *run("r", 34, 332, 6), ("from2", 62, TEXT(9)), ("to2", 71, TEXT(9)),
            *run("r", 82, 342, 7), ("from3", 110, TEXT(9)), ("to3", 119, TEXT(9)), ("r352", 128, INT))),
        "K0682_10.dat": (160, fields(
            ("key", 0, TEXT(7)), ("quality", 7, TEXT(5)), ("from", 12, TEXT(9)), ("to", 21, TEXT(9)),
            *run("r", 30, 357, 12), ("from2", 86, TEXT(9)), ("to2", 95, TEXT(9)), *run("r", 104, 372, 14))),
        "K0682_11.dat": (44, fields(("key", 0, TEXT(7)), ("quality", 7, TEXT(5)), *run("r", 12, 391, 8))),
        "T06082A.dat": LAYOUTS[1]["T0608A.dat"],
        "T06082M.dat": (161, fields(
            ("name", 0, TEXT(61)), ("taxid", 61, TEXT(11)), ("tax_number", 72, TEXT(12)), ("f008", 84, TEXT(8)),
            ("f009", 92, TEXT(9)), ("f010", 101, TEXT(11)), ("from", 112, TEXT(9)), ("to", 121, TEXT(9)),
            ("a", 130, REAL), ("b", 136, REAL), ("c", 142, REAL), ("d", 148, REAL), ("e", 154, REAL),
            ("flag", 160, ("byte",)))),
    }
    for name in ("K06082AF.dat", "K06082AE.dat", "BERKOT06.dat", "KEREK06.dat"):
        layouts[name] = (48, fields(*run("m", 0, 1, 12)))
    LAYOUTS[5] = layouts
    STORED_FORMS[5] = (("06082A", "2.13"), ("06082M", "2.12"))


_add_06082_layouts()


def put(buf, offset, kind, value, name):
    t = kind[0]
    if t == "text":
        slot = kind[1]
        forced = value.get("length") if isinstance(value, dict) else None
        data = encode_text(value)
        if len(data) > slot - 1:
            raise ValueError("%s: %r does not fit %d characters" % (name, value, slot - 1))
        buf[offset] = len(data) if forced is None else forced
        buf[offset + 1:offset + 1 + len(data)] = data
    elif t == "int32":
        struct.pack_into("<i", buf, offset, int(value))
    elif t == "int16":
        struct.pack_into("<h", buf, offset, int(value))
    elif t == "byte":
        struct.pack_into("<B", buf, offset, int(value))
    elif t == "char":
        data = encode_text(value)
        if len(data) != 1:
            raise ValueError("%s: a character field takes one character" % name)
        buf[offset] = data[0]
    elif t == "real48":
        buf[offset:offset + 6] = real48(float(value))
    elif t == "list":
        # ("list", count, step, sublayout): item i at offset + i * step
        count, step, sub = kind[1], kind[2], kind[3]
        if len(value) > count:
            raise ValueError("%s: at most %d items" % (name, count))
        for i, item in enumerate(value):
            for sub_name, sub_value in item.items():
                if sub_name not in sub:
                    raise ValueError("%s: unknown item field %r" % (name, sub_name))
                sub_offset, *sub_kind = sub[sub_name]
                put(buf, offset + i * step + sub_offset, tuple(sub_kind), sub_value, sub_name)
    elif t == "grid":
        rows, months = kind[1], kind[2]
        for row, month, v in value:
            if not (1 <= row <= rows and 1 <= month <= months):
                raise ValueError("%s: no cell at row %r month %r" % (name, row, month))
            struct.pack_into("<i", buf, offset + 4 * ((row - 1) * months + month - 1), int(v))
    elif t == "list":
        # ("list", count, step, sublayout): item i at offset + i * step
        count, step, sub = kind[1], kind[2], kind[3]
        if len(value) > count:
            raise ValueError("%s: at most %d items" % (name, count))
        for i, item in enumerate(value):
            for sub_name, sub_value in item.items():
                if sub_name not in sub:
                    raise ValueError("%s: unknown item field %r" % (name, sub_name))
                sub_offset, *sub_kind = sub[sub_name]
                put(buf, offset + i * step + sub_offset, tuple(sub_kind), sub_value, sub_name)
    elif t == "textrun":
        # ("textrun", slot, count): texts one after another
        slot, count = kind[1], kind[2]
        if len(value) > count:
            raise ValueError("%s: at most %d texts" % (name, count))
        for i, v in enumerate(value):
            put(buf, offset + slot * i, ("text", slot), v, name)
    elif t == "bytes":
        if len(value) > kind[1]:
            raise ValueError("%s: at most %d bytes" % (name, kind[1]))
        buf[offset:offset + len(value)] = bytes(value)
    else:
        raise ValueError(t)


def put_items(buf, items, bases=None):
    """The three arrays of 20 items of sheets E and F (bases: the record's own)."""
    bases = bases or ITEM_BASES
    count = bases.get("count", 20)
    if len(items) > count:
        raise ValueError("at most %d items" % count)
    for i, item in enumerate(items):
        if not item:
            continue
        occ = bases["occupation"][0] + 23 * i
        susp = bases["suspension"][0] + 21 * i
        layout = {
            "occupation": (occ, TEXT(5)), "occupation_from": (occ + 5, TEXT(9)),
            "occupation_to": (occ + 14, TEXT(9)),
            "suspension": (susp, TEXT(3)), "suspension_from": (susp + 3, TEXT(9)),
            "suspension_to": (susp + 12, TEXT(9)),
        }
        if "working" in bases:
            work = bases["working"][0] + 23 * i
            layout.update({
                "work_kind": (work, CHAR), "hours": (work + 3, ("int16",)), "work_from": (work + 5, TEXT(9)),
                "work_to": (work + 14, TEXT(9))})
        for name, value in item.items():
            if name not in layout:
                raise ValueError("unknown item field %r" % name)
            offset, kind = layout[name]
            put(buf, offset, kind, value, name)


def encode_record(size, layout, record, file_name):
    buf = bytearray(size)
    for name, value in record.items():
        if name == "raw":
            continue
        if name == "items":
            put_items(buf, value, layout.get("__items__"))
            continue
        if name not in layout:
            raise ValueError("%s: unknown field %r" % (file_name, name))
        offset, *kind = layout[name]
        put(buf, offset, tuple(kind), value, name)
    for offset, hexbytes in record.get("raw", []):
        data = bytes.fromhex(hexbytes)
        buf[offset:offset + len(data)] = data
    assert len(buf) == size
    return bytes(buf)


def write_folder(scenario, folder):
    kind = scenario.get("kind", 1)
    layouts = LAYOUTS[kind]
    names = scenario.get("disk_names", {})
    tails = scenario.get("tails", {})
    os.makedirs(folder, exist_ok=True)
    for file_name, records in scenario.get("files", {}).items():
        if file_name not in layouts:
            raise ValueError("kind %d has no file %s" % (kind, file_name))
        size, layout = layouts[file_name]
        data = b"".join(encode_record(size, layout, r, file_name) for r in records)
        data += bytes.fromhex(tails.get(file_name, ""))
        with open(os.path.join(folder, names.get(file_name, file_name)), "wb") as f:
            f.write(data)
    for file_name, hexbytes in scenario.get("raw_files", {}).items():
        with open(os.path.join(folder, file_name), "wb") as f:
            f.write(bytes.fromhex(hexbytes))
    for file_name, text in scenario.get("text_files", {}).items():
        with open(os.path.join(folder, file_name), "wb") as f:
            f.write(text.encode("cp1250"))
    for file_name, spec in scenario.get("yearly_tables", {}).items():
        with open(os.path.join(folder, names.get(file_name, file_name)), "wb") as f:
            f.write(yearly_table(spec))
    for file_name, spec in scenario.get("stored_returns", {}).items():
        with open(os.path.join(folder, file_name), "wb") as f:
            f.write(stored_return(spec, kind))


def yearly_table(spec):
    """Records of twelve Int32 from {"rows": N, "cells": [[row, month, value], ...]}."""
    rows = [[0] * 12 for _ in range(int(spec.get("rows", 0)))]
    for row, month, value in spec.get("cells", []):
        if not 1 <= month <= 12 or row < 1:
            raise ValueError("no cell at row %r month %r" % (row, month))
        while len(rows) < row:
            rows.append([0] * 12)
        rows[row - 1][month - 1] = int(value)
    return b"".join(struct.pack("<12i", *r) for r in rows)


def xml_text(value):
    return (str(value).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


def stored_return(spec, kind=1):
    """A return as the authority's form program reads it, written by hand."""
    (main_form, main_version), (person_form, person_version) = STORED_FORMS[kind]

    def form(form_id, version, person):
        out = ["  <nyomtatvany>", "    <nyomtatvanyinformacio>",
               "      <nyomtatvanyazonosito>%s</nyomtatvanyazonosito>" % form_id,
               "      <nyomtatvanyverzio>%s</nyomtatvanyverzio>" % version,
               "      <adozo>",
               "        <nev>%s</nev>" % xml_text(spec.get("company", "")),
               "        <adoszam>%s</adoszam>" % xml_text(spec.get("tax_number", "")),
               "      </adozo>"]
        if person is not None:
            out += ["      <munkavallalo>",
                    "        <nev>%s</nev>" % xml_text(person.get("name", "")),
                    "        <adoazonosito>%s</adoazonosito>" % xml_text(person.get("taxid", "")),
                    "      </munkavallalo>"]
        out += ["      <idoszak>",
                "        <tol>%s</tol>" % spec.get("from", ""),
                "        <ig>%s</ig>" % spec.get("to", ""),
                "      </idoszak>",
                "    </nyomtatvanyinformacio>",
                "    <mezok>"]
        values = spec.get("main", {}) if person is None else person.get("fields", {})
        out += ['      <mezo eazon="%s">%s</mezo>' % (code, xml_text(v)) for code, v in values.items()]
        out += ["    </mezok>", "  </nyomtatvany>"]
        return out

    lines = ['<?xml version="1.0" encoding="windows-1250" ?>',
             '<nyomtatvanyok xmlns="http://www.apeh.hu/abev/nyomtatvanyok/2005/01">']
    lines += form(main_form, main_version, None)
    for person in spec.get("persons", []):
        lines += form(person_form, person_version, person)
    lines.append("</nyomtatvanyok>")
    return ("\r\n".join(lines) + "\r\n").encode("cp1250")


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: exportfixtures.py SCENARIO.json FOLDER\n")
        return 2
    with open(argv[1], encoding="utf-8") as f:
        scenario = json.load(f)
    try:
        write_folder(scenario, argv[2])
    except (ValueError, KeyError) as e:
        sys.stderr.write("exportfixtures: %s\n" % e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
