#!/usr/bin/env bash
# Remakes taken.avif and taken.heic: 8x8 and 37x23 photos whose Exif item
# says Canon EOS R5, 2024:05:02 10:00:42 (avifenc and heif-enc from Debian 12).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 - <<'PY'
import struct, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = b"".join(b"\0" + bytes([200, 30, 30]) * 8 for _ in range(8))
open("red.png", "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 8, 8, 8, 2, 0, 0, 0)) +
                            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
def ifd(entries, start):
    out = struct.pack("<H", len(entries))
    extra = b""
    data_at = start + 2 + 12 * len(entries) + 4
    for tag, kind, count, value in entries:
        if len(value) <= 4:
            out += struct.pack("<HHI", tag, kind, count) + value.ljust(4, b"\0")
        else:
            out += struct.pack("<HHII", tag, kind, count, data_at + len(extra))
            extra += value
    return out + struct.pack("<I", 0) + extra
make, model, date = b"Canon\0", b"Canon EOS R5\0", b"2024:05:02 10:00:42\0"
exif_at = 8 + 2 + 12 * 3 + 4 + len(make) + len(model)
ifd0 = ifd([(0x10F, 2, len(make), make), (0x110, 2, len(model), model), (0x8769, 4, 1, struct.pack("<I", exif_at))], 8)
open("exif.bin", "wb").write(b"II*\0" + struct.pack("<I", 8) + ifd0 + ifd([(0x9003, 2, len(date), date)], exif_at))
PY
avifenc -s 10 --exif exif.bin red.png "$here/taken.avif" >/dev/null
python3 "$here/../../e2e/exif_jpeg.py" "$here/../jpeg/baseline_444_37x23.jpg" taken.jpg make=Canon \
  "model=Canon EOS R5" "date=2024:05:02 10:00:42"
heif-enc -q 10 -o "$here/taken.heic" taken.jpg >/dev/null
