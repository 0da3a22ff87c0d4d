#!/usr/bin/env python3
"""Puts an EXIF block into a JPEG file after its SOI marker.

exif_jpeg.py IN OUT KEY=VALUE...: keys make, model, date ("2024:05:02 10:00:00"),
exposure, fnumber, focal (as N/D), iso, lens; "lie=date" gives that entry a
count far beyond the block.
"""
import struct
import sys

TAGS = {  # key: (tag, format, in EXIF IFD)
    "make": (0x010F, 2, False),
    "model": (0x0110, 2, False),
    "exposure": (0x829A, 5, True),
    "fnumber": (0x829D, 5, True),
    "iso": (0x8827, 3, True),
    "date": (0x9003, 2, True),
    "focal": (0x920A, 5, True),
    "lens": (0xA434, 2, True),
}
SIZES = {2: 1, 3: 2, 5: 8}


def value_bytes(fmt, text):
    if fmt == 2:
        return text.encode() + b"\0"
    if fmt == 3:
        return struct.pack("<H", int(text))
    numerator, denominator = text.split("/")
    return struct.pack("<II", int(numerator), int(denominator))


def ifd(entries, start, pointer=None):
    """Bytes of an IFD at offset `start`, its long values after it."""
    count = len(entries) + (1 if pointer is not None else 0)
    data_at = start + 2 + 12 * count + 4
    head, data = struct.pack("<H", count), b""
    for tag, fmt, raw, lie in sorted(entries):
        n = 0x7FFFFFFF if lie else len(raw) // SIZES[fmt]
        if len(raw) <= 4:
            head += struct.pack("<HHI", tag, fmt, n) + raw.ljust(4, b"\0")
        else:
            head += struct.pack("<HHII", tag, fmt, n, data_at + len(data))
            data += raw
    if pointer is not None:
        head += struct.pack("<HHII", 0x8769, 4, 1, pointer)
    return head + struct.pack("<I", 0) + data


def main():
    source, target, *pairs = sys.argv[1:]
    values = dict(pair.split("=", 1) for pair in pairs)
    lies = set(values.pop("lie", "").split(","))
    first, second = [], []
    for key, text in values.items():
        tag, fmt, in_exif = TAGS[key]
        (second if in_exif else first).append((tag, fmt, value_bytes(fmt, text), key in lies))
    # IFD0 at 8; its size is known before the EXIF IFD's offset is.
    size0 = len(ifd(first, 8, 0))
    tiff = b"II*\0" + struct.pack("<I", 8) + ifd(first, 8, 8 + size0) + ifd(second, 8 + size0)
    segment = b"Exif\0\0" + tiff
    jpeg = open(source, "rb").read()
    app1 = b"\xFF\xE1" + struct.pack(">H", len(segment) + 2) + segment
    open(target, "wb").write(jpeg[:2] + app1 + jpeg[2:])


main()
