#!/usr/bin/env python3
"""Remakes the colour profiles: small display profiles written field by field,
seeds for the colour profile fuzzer and pictures for the end-to-end tests."""
import os
import struct

os.chdir(os.path.dirname(os.path.abspath(__file__)))

D50 = (0.9642, 1.0, 0.8249)


def s15(value):
    return struct.pack(">i", round(value * 65536))


def xyz(x, y, z):
    return b"XYZ \0\0\0\0" + s15(x) + s15(y) + s15(z)


def gamma_curve(gamma):
    return b"curv\0\0\0\0" + struct.pack(">IH", 1, round(gamma * 256)) + b"\0\0"


def profile(colour_space, tags):
    """A version 2 display profile of the given (signature, body) tags."""
    table, data = b"", b""
    offset = 128 + 4 + 12 * len(tags)
    for signature, body in tags:
        table += signature + struct.pack(">II", offset + len(data), len(body))
        data += body
    size = offset + len(data)
    header = struct.pack(">II", size, 0) + b"\x02\x10\0\0mntr" + colour_space + b"XYZ "
    header += struct.pack(">6H", 2024, 1, 1, 0, 0, 0) + b"acsp" + bytes(28) + s15(D50[0]) + s15(D50[1])
    header += s15(D50[2]) + bytes(48)
    return header + struct.pack(">I", len(tags)) + table + data


def rgb_profile(red, green, blue, gamma):
    curve = gamma_curve(gamma)
    return profile(b"RGB ", [(b"wtpt", xyz(*D50)), (b"rXYZ", xyz(*red)), (b"gXYZ", xyz(*green)),
                             (b"bXYZ", xyz(*blue)), (b"rTRC", curve), (b"gTRC", curve), (b"bTRC", curve)])


# Colorants adapted to D50, as profiles store them.
SRGB = ((0.4361, 0.2225, 0.0139), (0.3851, 0.7169, 0.0971), (0.1431, 0.0606, 0.7141))
ADOBE_RGB = ((0.6097, 0.3111, 0.0195), (0.2053, 0.6257, 0.0609), (0.1492, 0.0632, 0.7446))

with open("adobe_rgb_like.icc", "wb") as out:
    out.write(rgb_profile(*ADOBE_RGB, 2.2))
# Stored green is red light and stored red green.
with open("swapped_red_green.icc", "wb") as out:
    out.write(rgb_profile(SRGB[1], SRGB[0], SRGB[2], 2.2))
with open("grey.icc", "wb") as out:
    out.write(profile(b"GRAY", [(b"wtpt", xyz(*D50)), (b"kTRC", gamma_curve(2.2))]))
