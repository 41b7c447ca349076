#!/usr/bin/env python3
"""A reader of .ams archives that shares nothing with the C++ one.

    ams_reader.py list ARCHIVE          one tab-separated line per entry record:
                                        kind, folder, stored size, original size,
                                        part number, volume, continued, name
    ams_reader.py extract ARCHIVE DIR   every zlib entry (kind 3), its parts joined,
                                        decompressed to DIR/<index of its first record>.bin

Only the standard library: struct for the little-endian fields, zlib for the data.
"""

import os
import struct
import sys
import zlib

MAGIC = bytes([0x5D, 0xAA, 0x41, 0x4D, 0x53, 0, 0, 0])
HEADER = struct.Struct("<8s4sBddiHH32sii24s")
RECORD = struct.Struct("<BiiiI32s10sHBHiBBi16s")
assert HEADER.size == 101 and RECORD.size == 90


def volume_name(first, k):
    root, _ = os.path.splitext(first)
    return "%s.%03d" % (root, k)


def text(raw):
    return raw.split(b"\0", 1)[0].decode("cp1250")


def read_header(data):
    (magic, version, flag, created, updated, volsize, volcount, volindex, comment, extra, total,
     _reserved) = HEADER.unpack_from(data, 0)
    if magic != MAGIC:
        raise SystemExit("not an archive")
    return {"version": version, "volcount": volcount, "extra": extra, "total": total,
            "volsize": volsize, "comment": text(comment)}


def read_records(data, start, volume, entries):
    pos = start
    while pos + 90 <= len(data):
        (kind, folder, stored, dataoff, original, short, tag, _vol, continued, partno, partsize,
         haslong, _r1, nextoff, _r2) = RECORD.unpack_from(data, pos)
        name = text(short)
        if haslong:
            name = data[dataoff:dataoff + 255].decode("cp1250")
        skip = 255 if haslong else 0
        size = partsize if partno else stored
        entries.append({"kind": kind, "folder": folder, "stored": stored, "original": original,
                        "partno": partno, "volume": volume, "continued": continued,
                        "name": name.strip(" "), "tag": text(tag), "file": data,
                        "data": data[dataoff + skip:dataoff + skip + size]})
        if nextoff < 0 or nextoff >= len(data):
            break
        pos = nextoff


def read_archive(path):
    with open(path, "rb") as f:
        first = f.read()
    header = read_header(first)
    start = 101 + header["extra"] if header["version"][0] >= 3 and header["extra"] > 0 else 101
    entries = []
    read_records(first, start, 1, entries)
    for k in range(1, header["volcount"]):
        with open(volume_name(path, k), "rb") as f:
            vol = f.read()
        read_header(vol)
        read_records(vol, 101, k + 1, entries)
    return header, entries


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    command, path = sys.argv[1], sys.argv[2]
    header, entries = read_archive(path)
    if command == "list":
        out = sys.stdout.buffer
        for e in entries:
            line = "\t".join(str(v) for v in (e["kind"], e["folder"], e["stored"], e["original"],
                                               e["partno"], e["volume"], e["continued"], e["name"]))
            out.write(line.encode("utf-8") + b"\n")
    elif command == "extract":
        target = sys.argv[3]
        for i, e in enumerate(entries):
            if e["kind"] != 3 or e["partno"] > 1:
                continue
            pieces = [e["data"]]
            part = e
            while part["partno"] and part["continued"]:
                part = next(p for p in entries
                            if p["partno"] == part["partno"] + 1 and p["name"] == e["name"]
                            and p["tag"] == e["tag"] and p["folder"] == e["folder"] and p["kind"] == 3)
                pieces.append(part["data"])
            raw = zlib.decompress(b"".join(pieces))
            if len(raw) != e["original"]:
                raise SystemExit("entry %d: %d bytes, header says %d" % (i, len(raw), e["original"]))
            with open(os.path.join(target, "%d.bin" % i), "wb") as f:
                f.write(raw)
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
