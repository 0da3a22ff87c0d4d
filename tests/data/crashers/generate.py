#!/usr/bin/env python3
"""Remakes the hostile files: each claims far more than it holds, or more than
one picture may take, and must fail its own entry with a clear message."""
import os
import struct
import zlib

os.chdir(os.path.dirname(os.path.abspath(__file__)))


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, colour_type, rows):
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
            png_chunk(b"IDAT", zlib.compress(rows, 9)) + png_chunk(b"IEND", b""))


def bmp(width, height, bits, pixels):
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, 0, 0, 0, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + 40 + len(pixels), 0, 0, 54) + info + pixels


def gif(width, height):
    # A 1x1 frame on a huge canvas: the canvas is all the memory.
    return (b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff" +
            b"\x2c" + struct.pack("<HHHHB", 0, 0, 1, 1, 0) + b"\x02\x02\x44\x01\x00\x3b")


def tiff_bilevel(width, height):
    # Uncompressed 1-bit strip that holds 16 bytes of the promised page.
    strip = bytes(16)
    fields = [(256, 4, width), (257, 4, height), (258, 3, 1), (259, 3, 1), (262, 3, 0),
              (273, 4, 8), (277, 3, 1), (278, 4, height), (279, 4, len(strip))]
    out = b"II*\x00" + struct.pack("<I", 8 + len(strip)) + strip + struct.pack("<H", len(fields))
    for tag, kind, value in fields:
        out += struct.pack("<HHI", tag, kind, 1) + (struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value))
    return out + struct.pack("<I", 0)


def box(kind, data):
    return struct.pack(">I", 8 + len(data)) + kind + data


def full_box(kind, version, data):
    return box(kind, struct.pack(">I", version << 24) + data)


def heif_nclx(primaries, coded):
    # One AV1 item, 37x23, whose nclx colour names primaries no standard has.
    properties = (full_box(b"ispe", 0, struct.pack(">II", 37, 23)) + full_box(b"pixi", 0, b"\x03\x08\x08\x08") +
                  box(b"av1C", b"\x81\x00\x0c\x00") + box(b"colr", b"nclx" + struct.pack(">HHHB", primaries, 13, 6, 0x80)))
    iprp = box(b"iprp", box(b"ipco", properties) + full_box(b"ipma", 0, struct.pack(">IHB", 1, 1, 4) + b"\x01\x02\x83\x04"))
    infe = full_box(b"infe", 2, struct.pack(">HH", 1, 0) + b"av01\x00")
    head = (full_box(b"hdlr", 0, bytes(4) + b"pict" + bytes(12) + b"\x00") + full_box(b"pitm", 0, struct.pack(">H", 1)))
    ftyp = box(b"ftyp", b"mif1" + bytes(4) + b"mif1miaf")

    def with_offset(offset):
        iloc = full_box(b"iloc", 0, b"\x44\x00" + struct.pack(">HHHHII", 1, 1, 0, 1, offset, len(coded)))
        return ftyp + full_box(b"meta", 0, head + iloc + full_box(b"iinf", 0, struct.pack(">H", 1) + infe) + iprp)

    start = len(with_offset(0)) + 8
    return with_offset(start) + box(b"mdat", coded)


files = {
    # 20000 x 20000 RGBA of zero rows: 1.6 GB decoded; only the first rows are kept here.
    "png_rgba_20000x20000_zero_rows.png": png(20000, 20000, 6, bytes(4 * 20000 + 1) * 4),
    "png_rgb_1000000x1000000.png": png(1000000, 1000000, 2, bytes(4)),
    "bmp_32bit_30000x30000_no_rows.bmp": bmp(30000, 30000, 32, b""),
    "bmp_largest_header_values.bmp": bmp(0x7FFFFFFF, -0x80000000, 24, b""),
    "gif_canvas_65535x65535.gif": gif(65535, 65535),
    "tiff_bilevel_16384x65535.tif": tiff_bilevel(16384, 65535),
    "tiff_bilevel_16384x65536.tif": tiff_bilevel(16384, 65536),
    # libheif refuses the colour, yet allocates it; the AV1 data is no picture.
    "heif_nclx_primaries_99.heic": heif_nclx(99, bytes(16)),
}
for name, data in files.items():
    with open(name, "wb") as f:
        f.write(data)
