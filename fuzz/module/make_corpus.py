#!/usr/bin/env python3
"""Writes the AMF seeds of the module fuzz targets (run from this folder).
Each seed is one flag byte (bit 0: AMF3) and one encoded value."""
import os
import struct
import sys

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
        # Anonymous dynamic object: every member after the (empty) traits.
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


ME = 'a' * 32
USER = {
    'fid': 'f1', 'experience': 1500, 'lang': 'ru', 'country': 'de', 'sex': True,
    'name': 'Anna', 'birthday': 631152000000.0, 'photo': 'https://img.example/p.jpg',
    'vip': 2e12, 'storage': {'claimRating': 3, 'showcase': [2, 'g1', 'g2'], 'rq': [3, 'w1', 1000.0]},
    'online': {'room1': [3, ME, 'b' * 32, 7], 'main': [0], 'bad': 'x'},
    'time': 5e12, 'totalCount': 40, 'photoPosters': {'p': 1},
}
write('corpus/user', 'amf0_full', 0, USER)
write('corpus/user', 'amf3_full', 1, USER)
write('corpus/user', 'amf0_guest_keepname', 6, {'name': '', 'lang': 5, 'birthday': 'x', 'showcase': []})
write('corpus/user', 'amf3_wrong_types', 3, {'experience': 1e300, 'storage': [1], 'online': {'r': []}})
write('corpus/user', 'amf0_not_object', 0, [1, 2])
write('corpus/user', 'amf0_far_birthday', 0, {'birthday': 5.6e223})

SETTINGS = {
    'expToLvl': [0, 100, 300], 'vipCost': 5000, 'sellPresentCoof': 0.5,
    'usersBun': {t: {'cost': 10 * (i + 1), 'time': i + 1} for i, t in enumerate('abcde')},
    'unBunMinnetCost': 70, 'energyCosts': {'SEND_MESSAGE': 2},
    'effectsCost': {'x': {'price': 5}}, 'presentsInfo': {'7': {}},
    'vidW': 640, 'vidH': 480, 'specialOffer': True, 'coinsMultiplier': 3,
}
BASIC = {'settings': SETTINGS, 'prices': {'and': [1, 2], 'ios': [9]}, 'giftSets': {'s1': 1}}
write('corpus/basic', 'amf0_full', 0, BASIC)
write('corpus/basic', 'amf3_full', 1, BASIC)
write('corpus/basic', 'amf0_no_settings', 0, {'prices': {'and': 'x'}})
write('corpus/basic', 'amf3_wrong_types', 1, {'settings': {'expToLvl': ['a', None, -5], 'usersBun': {'a': 3},
                                                           'vidW': -1, 'coinsMultiplier': 0}})
write('corpus/basic', 'amf0_settings_not_map', 0, {'settings': 'not a map'})

SEP = 2147483647
STROKE = [SEP, SEP] + [v for i in range(20) for v in (10 + 4 * i, 100 - i)]
write('corpus/drawing', 'amf3_stroke_320', 1, [STROKE, 320])
write('corpus/drawing', 'amf0_tap_then_stroke_640', 0, [[SEP, SEP] + STROKE, 640])
write('corpus/drawing', 'amf3_far_points_tiny_canvas', 1, [[100000, -100000, SEP, 7], 1])
write('corpus/drawing', 'amf0_odd_length', 0, [[1, 2, 3], 320])
write('corpus/drawing', 'amf3_fractions_and_text', 1, [[1.5, 'x'], 320.5])
write('corpus/drawing', 'amf0_canvas_out_of_range', 0, [[1, 2], 5000])
