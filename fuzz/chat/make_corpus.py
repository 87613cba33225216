#!/usr/bin/env python3
"""Writes the seeds of the chat fuzz targets (run from this folder)."""
import os
import sys

import struct

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from amf0seed import amf0  # noqa: E402


def u29(n):
    if n < 0x80:
        return bytes([n])
    if n < 0x4000:
        return bytes([(n >> 7) | 0x80, n & 0x7f])
    if n < 0x200000:
        return bytes([(n >> 14) | 0x80, ((n >> 7) & 0x7f) | 0x80, n & 0x7f])
    return bytes([(n >> 22) | 0x80, ((n >> 15) & 0x7f) | 0x80, ((n >> 8) & 0x7f) | 0x80, n & 0xff])


def str3(s):
    b = s.encode()
    return u29(len(b) << 1 | 1) + b


def amf3(v):
    if v is None:
        return b'\x01'
    if isinstance(v, bool):
        return b'\x03' if v else b'\x02'
    if isinstance(v, int) and -(1 << 28) <= v < (1 << 28):
        return b'\x04' + u29(v & 0x1fffffff)
    if isinstance(v, (int, float)):
        return b'\x05' + struct.pack('>d', float(v))
    if isinstance(v, str):
        return b'\x06' + str3(v)
    if isinstance(v, list):
        return b'\x09' + u29(len(v) << 1 | 1) + b'\x01' + b''.join(amf3(x) for x in v)
    if isinstance(v, dict):
        out = b'\x0a\x0b\x01'
        for k, x in v.items():
            out += str3(k) + amf3(x)
        return out + b'\x01'
    raise TypeError(v)


def write(folder, name, flags, value):
    os.makedirs(folder, exist_ok=True)
    body = amf3(value) if flags & 1 else amf0(value)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(bytes([flags]) + body)


LINE = {'private': True, 'postId': 'p1', 'card': 7, 'text': ' hello', 'from': 'a' * 32, 'to': 'b' * 32}
write('corpus/line', 'amf0_line', 0, LINE)
write('corpus/line', 'amf3_line', 1, LINE)
write('corpus/line', 'amf0_envelope', 0, {'toRoom': 'r1', 'lastMsg': LINE})
write('corpus/line', 'amf3_history', 1, [LINE, None, {'dellByAdm': True, 'text': 'x'}, 5])
write('corpus/line', 'amf0_wrong_types', 0, {'private': 'no', 'postId': 12345.0, 'card': '7.9',
                                            'text': [1], 'from': None, 'to': {'a': 1}})
write('corpus/line', 'amf3_huge_card', 1, {'card': 1e300, 'postId': -0.5})
write('corpus/line', 'amf0_rtl_text', 0, {'text': ' \u202e\u202bابc' * 100, 'from': 'x'})
