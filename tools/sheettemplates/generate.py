#!/usr/bin/env python3
"""Expands the sheet-template rows (library/listcontainers/sheet-rows.notation)
and their labels (sheet-labels.notation) into one UTF-8 container file per
template: <out>/<module>/<name>.txt, a tab-separated line per row:

    row number and suffix letters, marker, label, value column 1, 2, ...

usage: generate.py [--out DIR] [--check]
  --out DIR   where the module folders go (default: library/listcontainers)
  --check     compare with the files in DIR instead of writing; exit 1 and
              name the differing files when they are not current
"""

import argparse
import os
import re
import sys

HEADING_MARKERS = ("<*>", "<%>", "<x>", "<$>", "<§>")
ROW_MARKERS = ("*", "<@>", "<#>", "<!>", "<+>")

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
SOURCE_DIR = os.path.join(ROOT, "library", "listcontainers")


class NotationError(Exception):
    pass


def module_of(name):
    if name.startswith("LC_06084"):
        return "ListContainers2"
    if name.startswith("LC_0708"):
        return "ListContainers3"
    return "ListContainers"


def split_prefix(token):
    """'3:AD' -> (3, 'AD'); 'CC' -> (None, 'CC')."""
    m = re.match(r"^(\d+):(.*)$", token)
    if m:
        return int(m.group(1)), m.group(2)
    return None, token


def read_labels(path):
    """CONTAINER <tab> KEY <tab> LABEL; KEY is a row field as written in the
    notation ("62", "62 <@>", a range's single row) or a header cell ("C001")."""
    labels = {}
    if not os.path.exists(path):
        return labels
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            parts = line.split("\t")
            if len(parts) != 3:
                raise NotationError("%s:%d: expected three tab-separated fields" % (path, n))
            labels[(parts[0], parts[1])] = parts[2]
    return labels


def place_captions(text):
    """Captions of a heading line, as {column: caption}."""
    columns = {}
    if not text.strip():
        return columns
    col = 0
    for raw in text.split(" / "):
        prefix, caption = split_prefix(raw.strip())
        col = prefix if prefix is not None else col + 1
        columns[col] = caption
    return columns


def body_column(letter, captions):
    for col in sorted(captions):
        caption = captions[col]
        if caption and caption[0].lower() == letter.lower():
            return col
    return ord(letter) - ord("A") + 1


def make_cells(container, page, row_digits, text, captions):
    """{column: code} of the cells text of one row."""
    cells = {}
    last = 0
    for token in text.split():
        prefix, cell = split_prefix(token)
        if re.fullmatch(r'"[^"]*"', cell):
            code = cell[1:-1]
            col = prefix if prefix is not None else last + 1
        elif re.fullmatch(r"[A-Z]\d{3}", cell):
            code = "0%s0001%sA" % (page, cell)
            col = prefix if prefix is not None else 1
        elif re.fullmatch(r"[A-Z]{2}", cell):
            if row_digits is None:
                raise NotationError("%s: body cell %s on a row without a number" % (container, cell))
            code = "0%s0001%s%04d%sA" % (page, cell[0], int(row_digits), cell[1])
            col = prefix if prefix is not None else body_column(cell[1], captions)
        else:
            raise NotationError("%s: cannot read the cell %r" % (container, token))
        if col in cells:
            raise NotationError("%s: two cells in column %d: %s" % (container, col, text))
        cells[col] = code
        last = col
    return cells


def join_line(fields, columns):
    line = list(fields)
    if columns:
        values = [""] * max(columns)
        for col, text in columns.items():
            values[col - 1] = text
        line += values
    return "\t".join(line)


def default_label(row_digits, cells):
    if row_digits:
        return "%d. sor" % int(row_digits)
    for col in sorted(cells):
        m = re.fullmatch(r"0[A-Z]0001([A-Z]\d{3})A", cells[col])
        if m:
            return m.group(1)
    return ""


def expand_container(name, page, items, labels):
    out = []
    captions = {}
    for item in items:
        if item == "(empty line)":
            out.append("")
            continue
        if re.fullmatch(r'"[^"\t]*"', item):
            out.append(item[1:-1])
            continue
        marker = next((m for m in HEADING_MARKERS if item == m or item.startswith(m + " ")), None)
        if marker:
            captions = place_captions(item[len(marker):])
            label = labels.get((name, item), "")
            out.append(join_line(["", marker, label], captions))
            continue
        head, sep, cell_text = item.partition(":")
        tokens = head.split()
        if not tokens or len(tokens) > 2:
            raise NotationError("%s: cannot read the line %r" % (name, item))
        if tokens[0] in ROW_MARKERS:
            tokens.insert(0, "-")
        if len(tokens) > 2:
            raise NotationError("%s: cannot read the line %r" % (name, item))
        row_field = tokens[0]
        marker = tokens[1] if len(tokens) == 2 else ""
        if marker and marker not in ROW_MARKERS:
            raise NotationError("%s: unknown marker in %r" % (name, item))
        rng = re.fullmatch(r"(\d+)-(\d+)", row_field)
        if rng:
            rows = [(str(r), str(r)) for r in range(int(rng.group(1)), int(rng.group(2)) + 1)]
        elif row_field == "-":
            rows = [("", None)]
        else:
            m = re.fullmatch(r"(\d+)(\D*)", row_field)
            if not m:
                raise NotationError("%s: cannot read the row field %r" % (name, row_field))
            rows = [(row_field, m.group(1))]
        for field, digits in rows:
            cells = make_cells(name, page, digits, cell_text, captions) if sep else {}
            key = field + (" " + marker if marker else "")
            label = labels.get((name, key))
            if label is None and cells:
                first = cells[min(cells)]
                m = re.fullmatch(r"0[A-Z]0001([A-Z]\d{3})A", first)
                if m:
                    label = labels.get((name, m.group(1)))
            if label is None:
                label = default_label(digits, cells)
            out.append(join_line([field, marker, label], cells))
    return out


def parse_notation(path):
    containers = []
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            m = re.fullmatch(r"(LC_\w+) \(page ([A-Z]), (\d+) lines\): (.*)", line)
            if not m:
                raise NotationError("%s:%d: not a container line" % (path, n))
            items = [i.strip() for i in m.group(4).split(";")]
            containers.append((m.group(1), m.group(2), int(m.group(3)), items))
    return containers


def build():
    labels = read_labels(os.path.join(SOURCE_DIR, "sheet-labels.notation"))
    result = {}
    for name, page, count, items in parse_notation(os.path.join(SOURCE_DIR, "sheet-rows.notation")):
        lines = expand_container(name, page, items, labels)
        if len(lines) != count:
            raise NotationError("%s: %d lines, the header says %d" % (name, len(lines), count))
        result[os.path.join(module_of(name), name + ".txt")] = "".join(l + "\n" for l in lines)
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", default=SOURCE_DIR)
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    try:
        files = build()
    except NotationError as e:
        print("generate.py: %s" % e, file=sys.stderr)
        return 1
    stale = []
    for rel, text in sorted(files.items()):
        path = os.path.join(args.out, rel)
        if args.check:
            try:
                with open(path, encoding="utf-8", newline="") as f:
                    if f.read() != text:
                        stale.append(rel)
            except OSError:
                stale.append(rel)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(text)
    if stale:
        print("generate.py: not current: %s" % " ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
