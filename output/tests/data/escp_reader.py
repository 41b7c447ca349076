#!/usr/bin/env python3
"""Reads an ESC/P job the way a 9-pin printer would and prints what lands on paper.

Written from the printer's control-code table only: each byte either changes a
mode, moves the head or prints one character cell. Output: one JSON object
{"pages": N, "runs": [...], "unknown": [...]} where a run is a stretch of cells
printed one after another on one line with the same modes:
{"page", "line", "x" (mm from the left edge), "end" (mm), "text", "underline",
 "bold", "condensed", "double_width", "double_height"}.

usage: escp_reader.py JOB.prn [CODEPAGE]   (1: table A, 2: code page 852, else Latin-1)
"""
import json
import sys

# Hungarian accented letters of the two DOS tables.
TABLE_A = dict(zip(b"\xA0\x82\x94\x81\xA2\x93\xA3\x96\xA1\x8F\x90\x99\x9A\x95\x97\x8D",
                   "áéöüóőúűíÁÉÖÜÓÚÍ"))
TABLE_B = dict(zip(b"\xA0\x82\x94\x81\xA2\x8B\xA3\xFB\xA1\xB5\x90\x99\x9A\xE0\x8A\xE9\xEB\xD6",
                   "áéöüóőúűíÁÉÖÜÓŐÚŰÍ"))


def char_width(s):
    if s["condensed"]:
        return 1.275 if s["pitch"] == 12 else 1.485
    if s["dw"]:
        return 4.25 if s["pitch"] == 12 else 5.1
    return 2.125 if s["pitch"] == 12 else 2.55


def read(data, codepage):
    table = TABLE_A if codepage == 1 else TABLE_B if codepage == 2 else {}
    s = dict(x=0.0, line=0, page=1, condensed=False, dw=False, dh=False, bold=False,
             underline=False, pitch=10, spacing=None)
    runs, unknown = [], []
    cur = None

    def close():
        nonlocal cur
        if cur is not None:
            runs.append(cur)
        cur = None

    i = 0
    while i < len(data):
        b = data[i]
        if b == 0x1B and i + 1 < len(data):
            c = data[i + 1]
            arg = data[i + 2] if i + 2 < len(data) else None
            close()
            if c == 0x33:
                s["spacing"] = arg
                i += 3
            elif c == 0x50:
                s["pitch"] = 10
                i += 2
            elif c == 0x4D:
                s["pitch"] = 12
                i += 2
            elif c == 0x45:
                s["bold"] = True
                i += 2
            elif c == 0x46:
                s["bold"] = False
                i += 2
            elif c == 0x2D:
                s["underline"] = arg in (1, 0x31)
                i += 3
            elif c == 0x57:
                s["dw"] = arg in (1, 0x31)
                i += 3
            elif c == 0x77:
                s["dh"] = arg in (1, 0x31)
                i += 3
            elif c in (0x47, 0x48, 0x34, 0x35):
                i += 2
            elif c == 0x70:
                i += 3
            else:
                unknown.append(i)
                i += 1
            continue
        if b == 0x0D:
            close()
            s["x"] = 0.0
        elif b == 0x0A:
            close()
            s["line"] += 1
        elif b == 0x0C:
            close()
            s["page"] += 1
            s["line"] = 0
            s["x"] = 0.0
        elif b == 0x0F:
            close()
            s["condensed"] = True
        elif b == 0x12:
            close()
            s["condensed"] = False
        elif b == 0x00:
            close()
        elif b < 0x20:
            close()
            unknown.append(i)
        else:
            ch = table.get(b, bytes([b]).decode("latin-1"))
            w = char_width(s)
            key = (s["page"], s["line"], s["underline"], s["bold"], s["condensed"], s["dw"], s["dh"])
            if cur is None or cur["key"] != key or abs(cur["end"] - s["x"]) > 1e-6:
                close()
                cur = dict(key=key, page=s["page"], line=s["line"], x=round(s["x"], 3), end=s["x"], text="",
                           underline=s["underline"], bold=s["bold"], condensed=s["condensed"],
                           double_width=s["dw"], double_height=s["dh"])
            cur["text"] += ch
            s["x"] += w
            cur["end"] = s["x"]
        i += 1
    close()
    for r in runs:
        del r["key"]
        r["end"] = round(r["end"], 3)
    return dict(pages=s["page"], runs=runs, unknown=unknown)


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        job = f.read()
    json.dump(read(job, int(sys.argv[2]) if len(sys.argv) > 2 else 1), sys.stdout, ensure_ascii=False)
