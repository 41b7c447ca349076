#!/usr/bin/env python3
"""An independent packer and reader of the packed-file pair (.mss data, .mxi index).

Written from the format's tables alone, with struct and zlib:
  index: 10 bytes "KERVO_MMS ", u16 version 1000, 22 zero bytes, then entries of
  199 bytes: u8 kind (1 group folder, 6 zlib, other stored), tag (u8 length +
  10 bytes), name (u8 length + 150 bytes, Windows-1250), i32 group,
  i32 stored size, i32 data offset, i32 original size, 20 zero bytes.

  packed_files.py pack DATA.mss SPEC.json   SPEC: [{"kind", "group", "name", "src"}]
  packed_files.py list DATA.mss             kind, group, stored, original, name
  packed_files.py extract DATA.mss GROUP OUTDIR
"""
import json
import os
import struct
import sys
import zlib

ENTRY = struct.Struct("<B B10s B150s i i i i 20x")
HEADER = b"KERVO_MMS " + struct.pack("<H", 1000) + bytes(22)
assert ENTRY.size == 199 and len(HEADER) == 34


def index_name(data_name):
    folder, base = os.path.split(data_name)
    return os.path.join(folder, base.split(".", 1)[0] + ".mxi")


def pack(data_name, spec_name):
    with open(spec_name, encoding="utf-8") as f:
        spec = json.load(f)
    data = bytearray()
    index = bytearray(HEADER)
    for item in spec:
        kind = item["kind"]
        name = item["name"].encode("cp1250")
        tag = item.get("tag", "py").encode("cp1250")
        payload = b""
        original = 0
        if kind != 1:
            with open(item["src"], "rb") as src:
                payload = src.read()
            original = len(payload)
            if kind == 6:
                payload = zlib.compress(payload, 6)
        index += ENTRY.pack(kind, len(tag), tag, len(name), name, item["group"], len(payload), len(data), original)
        data += payload
    with open(data_name, "wb") as f:
        f.write(data)
    with open(index_name(data_name), "wb") as f:
        f.write(index)


def entries(data_name):
    with open(index_name(data_name), "rb") as f:
        index = f.read()
    if index[:10] != b"KERVO_MMS ":
        raise SystemExit("bad magic")
    body = index[34:]
    if len(body) % ENTRY.size:
        raise SystemExit("cut index")
    for pos in range(0, len(body), ENTRY.size):
        kind, tag_len, tag, name_len, name, group, stored, offset, original = ENTRY.unpack_from(body, pos)
        yield kind, group, stored, offset, original, name[:name_len].decode("cp1250")


def read_entry(data, kind, stored, offset, original):
    raw = data[offset : offset + stored]
    if len(raw) != stored:
        raise SystemExit("entry beyond the data file")
    if kind == 6:
        raw = zlib.decompress(raw)
        if len(raw) != original:
            raise SystemExit("wrong original size")
    return raw


def main(argv):
    if len(argv) == 4 and argv[1] == "pack":
        pack(argv[2], argv[3])
    elif len(argv) == 3 and argv[1] == "list":
        for kind, group, stored, _, original, name in entries(argv[2]):
            print(f"{kind}\t{group}\t{stored}\t{original}\t{name}")
    elif len(argv) == 5 and argv[1] == "extract":
        want = int(argv[3])
        with open(argv[2], "rb") as f:
            data = f.read()
        os.makedirs(argv[4], exist_ok=True)
        for kind, group, stored, offset, original, name in entries(argv[2]):
            if kind == 1 or (want != -1 and group != want):
                continue
            with open(os.path.join(argv[4], name.replace("\\", "/")), "wb") as out:
                out.write(read_entry(data, kind, stored, offset, original))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
