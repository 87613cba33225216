"""AMF0 encoding of plain Python values, for the seed corpora of the fuzz targets."""
import struct


def amf0(v):
    if v is None:
        return b'\x05'
    if isinstance(v, bool):
        return b'\x01' + bytes([v])
    if isinstance(v, (int, float)):
        return b'\x00' + struct.pack('>d', float(v))
    if isinstance(v, str):
        b = v.encode()
        return b'\x02' + struct.pack('>H', len(b)) + b
    if isinstance(v, list):
        return b'\x0a' + struct.pack('>I', len(v)) + b''.join(amf0(x) for x in v)
    if isinstance(v, dict):
        out = b'\x03'
        for k, x in v.items():
            kb = k.encode()
            out += struct.pack('>H', len(kb)) + kb + amf0(x)
        return out + b'\x00\x00\x09'
    raise TypeError(v)
