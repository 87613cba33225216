#!/usr/bin/env python3
"""Writes the seed corpus of the RTMP fuzz targets (run from this folder)."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from amf0seed import amf0  # noqa: E402


def utf8(s):
    b = s.encode()
    return struct.pack('>H', len(b)) + b


def basic(fmt, csid):
    if csid < 64:
        return bytes([(fmt << 6) | csid])
    if csid < 320:
        return bytes([fmt << 6, csid - 64])
    return bytes([(fmt << 6) | 1]) + struct.pack('<H', csid - 64)


def message(csid, ts, mtype, sid, payload, chunk=128, ext_repeat=True):
    ext = ts >= 0xFFFFFF
    field = 0xFFFFFF if ext else ts
    out = basic(0, csid) + struct.pack('>I', field)[1:] + struct.pack('>I', len(payload))[1:]
    out += bytes([mtype]) + struct.pack('<I', sid)
    if ext:
        out += struct.pack('>I', ts)
    for i in range(0, max(len(payload), 1), chunk):
        if i:
            out += basic(3, csid)
            if ext and ext_repeat:
                out += struct.pack('>I', ts)
        out += payload[i:i + chunk]
    return out


def command(name, txn, obj, *args):
    return amf0(name) + amf0(txn) + amf0(obj) + b''.join(amf0(a) for a in args)


def so_message(name, version, events):
    out = utf8(name) + struct.pack('>III', version, 0, 0)
    for etype, data in events:
        out += bytes([etype]) + struct.pack('>I', len(data)) + data
    return out


connect = command('connect', 1, {'app': 'lumo/nolt', 'tcUrl': 'rtmp://127.0.0.1/lumo/nolt', 'objectEncoding': 3},
                  {'langGroup': 'en', 'session': None, 'gen': 49, 'launcPlatform': 'and'})
so_body = so_message('online', 3, [(11, b''), (8, b''), (4, utf8('time') + amf0(1234.5)),
                                   (4, utf8('online') + amf0({'main': [3, 'u1']})),
                                   (6, amf0('message') + amf0({'text': 'hi'})), (9, utf8('gone')),
                                   (7, utf8('SharedObject.Flush.Success') + utf8('status'))])
amf3_call = b'\x00' + amf0('echo') + amf0(2) + b'\x05' + b'\x11\x06\x0bhello' + b'\x11\x04\x7f'

chunks = {
    'connect': message(3, 0, 20, 0, connect),
    'chunk_size_then_video': message(2, 0, 1, 0, struct.pack('>I', 4096))
    + message(7, 40, 9, 1, b'\x17\x01\x00\x00\x00' + bytes(range(256)) * 20, chunk=4096),
    'extended_timestamp': message(6, 0x1000005, 8, 1, b'\xaf\x01' + b'a' * 300),
    'shared_object': message(3, 0, 19, 0, so_body) + message(3, 10, 16, 0, b'\x00' + so_body),
    'amf3_command': message(3, 5, 17, 0, amf3_call),
    'housekeeping': message(2, 0, 5, 0, struct.pack('>I', 2500000)) + message(2, 0, 6, 0, struct.pack('>IB', 2500000, 2))
    + message(2, 0, 4, 0, struct.pack('>HI', 6, 77)) + message(5, 0, 18, 1, b'x' * 200)
    + message(2, 0, 2, 0, struct.pack('>I', 5)),
    'long_csids': message(64, 1, 9, 1, b'\x27\x01' + b'v' * 10) + message(319, 2, 9, 1, b'v' * 3)
    + message(65599, 3, 8, 1, b'a' * 130),
    'header_types': message(4, 1000, 8, 1, b'ab') + b'\x44\x00\x00\x14\x00\x00\x03\x09xyz' + b'\x84\x00\x00\x1e123'
    + b'\xc4789',
    'data_frame': message(8, 0, 18, 1, amf0('@setDataFrame') + amf0('onMetaData') + amf0({'width': 320, 'height': 240})),
}
so = {
    'amf0_sync': b'\x00' + so_body,
    'amf3_sync': b'\x01' + so_message('chat', 1, [(4, utf8('history') + b'\x11\x09\x05\x01\x06\x05hi\x06\x00')]),
    'requests': b'\x00' + so_message('basicData', 0, [(1, b''), (3, utf8('k') + amf0([1, 2])), (10, utf8('k')),
                                                       (2, b'')]),
}

os.makedirs('corpus/chunks', exist_ok=True)
os.makedirs('corpus/so', exist_ok=True)
for name, data in chunks.items():
    with open(f'corpus/chunks/{name}', 'wb') as f:
        f.write(data)
for name, data in so.items():
    with open(f'corpus/so/{name}', 'wb') as f:
        f.write(data)
