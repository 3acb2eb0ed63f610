#!/usr/bin/env python3
"""Writes the seed inputs of vscan_device_fuzz: short command sequences that
reach the scanner's main paths (see the input layout in vscan_device_fuzz.cpp)."""
import os
import struct
import sys

NONE, IN, OUT = 0, 1, 2


def cmd(cdb, how=NONE, length=0, data=b"", sense=0):
    out = bytes([len(cdb) - 1]) + bytes(cdb) + bytes([how]) + struct.pack(">H", length)
    if how == OUT:
        out += data.ljust(length, b"\0")
    return out + bytes([sense])


def cdb10(op, b1=0, b2=0, length=0):
    return [op, b1, b2, 0, 0, 0, (length >> 16) & 255, (length >> 8) & 255, length & 255, 0]


def window(x_res, y_res, width, length, bits):
    w = bytearray(64)
    struct.pack_into(">HH", w, 2, x_res, y_res)
    struct.pack_into(">IIII", w, 6, 0, 0, width, length)
    w[25], w[26] = 5, bits
    return bytes(8 - 2) + struct.pack(">H", 64) + bytes(w)


def scan_mode(speed=2, fmt=0):
    p = bytearray(38)
    p[4] = p[5] = 0x20
    p[15], p[20] = speed, fmt
    for i in range(3):
        struct.pack_into(">H", p, 31 + 2 * i, 500)
    return bytes(p)


tur = cmd([0x00, 0, 0, 0, 0, 0])
inquiry = cmd([0x12, 0, 0, 0, 36, 0], IN, 36)
inquiry_f0 = cmd([0x12, 1, 0xF0, 0, 130, 0], IN, 130)
reserve = cmd([0x16, 0, 0, 0, 0, 0])
set_window = cmd(cdb10(0x24, length=72), OUT, 72, window(500, 500, 4000, 400, 8))
thumb_window = cmd(cdb10(0xF0, length=72), OUT, 72, window(160, 160, 4000, 100, 8))
define_mode = cmd([0xD6, 0x10, 0, 0, 38, 0], OUT, 38, scan_mode())
get_mode = cmd([0xD5, 0, 0x20, 0, 38, 0], IN, 38)
start = cmd([0x1B, 0, 0, 0, 1, 0], OUT, 1)
start_thumb = cmd([0xD8, 0, 0, 0, 1, 0], OUT, 1)
data_status = cmd(cdb10(0x34, length=28), IN, 28)
read = cmd(cdb10(0x28, 0x10, length=4096), IN, 4096)
move = cmd([0xE6, 1, 4, 0x05, 0xDC, 0, 0, 0, 0, 0])
eject = cmd([0xE6, 1, 1, 0, 0, 0, 0, 0, 0, 0])
film_status = cmd([0xE1, 0, 0, 0, 0, 0, 0, 0, 28, 0], IN, 28)
lamp_on = cmd([0xE7, 0, 1, 0, 0, 0, 0, 0, 0, 0])
get_lamp = cmd([0xEA, 0, 0, 0, 0, 0, 0, 0, 10, 0], IN, 10)
focus = cmd([0xE0, 0, 0, 0, 0, 0, 0, 0, 8, 0], OUT, 8, bytes([1, 0, 0, 0, 0, 0, 0x0F, 0xA0]))
bad_opcode = cmd([0xFF, 0, 0, 0, 0, 0], sense=1)
read_idle = cmd(cdb10(0x28, length=64), IN, 64, sense=1)

request_sense = cmd([0x03, 0, 0, 0, 18, 0], IN, 18)
set_frame = cmd([0xE8, 1, 0, 0, 0, 0, 0, 0, 0, 0])
led = cmd([0xF3, 0, 0, 0, 0, 0, 0, 0, 4, 0], OUT, 4, bytes([2, 0, 0, 0]))
get_window = cmd(cdb10(0x25, length=72), IN, 72)
mode_select = cmd([0x15, 0x10, 0, 0, 12, 0], OUT, 12,
                  bytes([0, 0, 0, 0, 0x03, 0x06, 0, 0, 0x0F, 0xA0, 0, 0]))
window16 = cmd(cdb10(0x24, length=72), OUT, 72, window(1000, 1000, 2000, 40, 16))
mode16 = cmd([0xD6, 0x10, 0, 0, 38, 0], OUT, 38, scan_mode(4, 0x22))
read_big = cmd(cdb10(0x28, 0x10, length=65535), IN, 65535)

seeds = {
    "reverse_16bit": bytes([1]) + mode_select + set_frame + led + window16 + get_window + mode16
    + start + read_big + bad_opcode + request_sense,
    "identify": bytes([0]) + tur + inquiry + inquiry_f0 + reserve,
    "frame_scan": bytes([0]) + move + lamp_on + focus + set_window + define_mode + start
    + data_status + read + read,
    "thumbnail": bytes([1]) + thumb_window + define_mode + start_thumb + data_status + read,
    "mechanism": bytes([0]) + film_status + get_lamp + get_mode + eject + film_status,
    "refusals": bytes([2]) + bad_opcode + read_idle + cmd([0x24, 0, 0], OUT, 3, sense=1),
}
folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus",
                                                              "vscan_device")
os.makedirs(folder, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
