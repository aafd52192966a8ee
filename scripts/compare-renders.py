#!/usr/bin/env python3
"""Compares two renders of the same input sample by sample.

    scripts/compare-renders.py A.wav B.wav [--max-db DB]

Reads RIFF/WAVE files (PCM 16/24/32 bit, float 32/64 bit, plain or
extensible), checks they have the same rate, channels and length, and prints
the largest and the RMS difference in dBFS. Exits 1 when the largest
difference is above --max-db (default -100 dBFS) or the shapes differ.
"""
import argparse
import math
import struct
import sys


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a RIFF/WAVE file")
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, channels, rate = struct.unpack_from("<HHI", body, 0)
            bits = struct.unpack_from("<H", body, 14)[0]
            if tag == 0xFFFE:
                tag = struct.unpack_from("<H", body, 24)[0]
            fmt = (tag, channels, rate, bits)
        elif cid == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError(f"{path}: no fmt or data chunk")
    tag, channels, rate, bits = fmt
    width = bits // 8
    count = len(samples) // width
    if tag == 3 and bits in (32, 64):
        values = struct.unpack_from("<%d%s" % (count, "f" if bits == 32 else "d"), samples)
    elif tag == 1 and bits in (16, 32):
        scale = float(1 << (bits - 1))
        values = [v / scale for v in struct.unpack_from("<%d%s" % (count, "h" if bits == 16 else "i"), samples)]
    elif tag == 1 and bits == 24:
        values = [int.from_bytes(samples[i:i + 3], "little", signed=True) / 8388608.0
                  for i in range(0, count * 3, 3)]
    else:
        raise ValueError(f"{path}: unsupported format {tag}/{bits} bit")
    return rate, channels, values


def db(x):
    return -math.inf if x <= 0 else 20.0 * math.log10(x)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("a")
    parser.add_argument("b")
    parser.add_argument("--max-db", type=float, default=-100.0)
    args = parser.parse_args()
    ra, ca, a = read_wav(args.a)
    rb, cb, b = read_wav(args.b)
    if (ra, ca, len(a)) != (rb, cb, len(b)):
        print(f"compare-renders: shapes differ: {ra} Hz x{ca} {len(a)} samples "
              f"against {rb} Hz x{cb} {len(b)} samples", file=sys.stderr)
        return 1
    largest, squares, differing = 0.0, 0.0, 0
    for x, y in zip(a, b):
        d = abs(x - y)
        if d > 0:
            differing += 1
        largest = max(largest, d)
        squares += d * d
    rms = math.sqrt(squares / max(1, len(a)))
    print(f"compare-renders: {len(a) // ca} frames x {ca} ch at {ra} Hz, {differing} samples differ; "
          f"largest difference {db(largest):.1f} dBFS, RMS {db(rms):.1f} dBFS (limit {args.max_db:.1f} dBFS)")
    return 0 if db(largest) <= args.max_db else 1


if __name__ == "__main__":
    sys.exit(main())
