#!/usr/bin/env python3
"""32-bit float WAV files for the LV2 host checks, with Python's standard library only.

  float_wav.py make OUT.wav FRAMES [CHANNELS]    deterministic drum-like material at 48 kHz
  float_wav.py same A.wav B.wav                  exit 0 when both hold the very same samples
  float_wav.py within A.wav B.wav                 exit 0 when A's samples appear in B unchanged,
                                                  after B's leading silence (a live recording)
"""
import math
import random
import struct
import sys


def write(path, channels, rate, frames):
    data = b''.join(struct.pack('<%df' % channels, *frame) for frame in frames)
    fmt = struct.pack('<HHIIHH', 3, channels, rate, rate * channels * 4, channels * 4, 32)
    fact = struct.pack('<I', len(frames))
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'fact' + struct.pack('<I', 4) + fact \
        + b'data' + struct.pack('<I', len(data)) + data
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', len(body)) + body)


def read(path):
    """(channels, samples as raw bytes) of a 32-bit float WAV, whatever chunks surround the data."""
    blob = open(path, 'rb').read()
    if blob[:4] != b'RIFF' or blob[8:12] != b'WAVE':
        raise SystemExit(f'{path}: not a WAV file')
    pos, channels, data = 12, None, None
    while pos + 8 <= len(blob):
        kind, size = blob[pos:pos + 4], struct.unpack('<I', blob[pos + 4:pos + 8])[0]
        body = blob[pos + 8:pos + 8 + size]
        if kind == b'fmt ':
            tag, channels, _, _, _, bits = struct.unpack('<HHIIHH', body[:16])
            if tag == 0xFFFE:
                tag = struct.unpack('<H', body[24:26])[0]
            if tag != 3 or bits != 32:
                raise SystemExit(f'{path}: not 32-bit float (format {tag}, {bits} bits)')
        elif kind == b'data':
            data = body
        pos += 8 + size + (size & 1)
    return channels, data


def make(path, count, channels):
    rng = random.Random(1234)
    rate = 48000
    period = int(0.09 * rate)
    frames = []
    for i in range(count):
        amplitude = math.exp(-(i % period) / (0.015 * rate))
        frames.append([rng.uniform(-1.0, 1.0) * amplitude for _ in range(channels)])
    write(path, channels, rate, frames)


if __name__ == '__main__':
    if sys.argv[1] == 'make':
        make(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]) if len(sys.argv) > 4 else 2)
    elif sys.argv[1] == 'same':
        a, b = read(sys.argv[2]), read(sys.argv[3])
        if a != b:
            count = len(a[1]) // 4
            differ = sum(1 for i in range(0, min(len(a[1]), len(b[1])), 4) if a[1][i:i + 4] != b[1][i:i + 4])
            print(f'{sys.argv[2]} and {sys.argv[3]} differ: channels {a[0]} and {b[0]}, '
                  f'{count} and {len(b[1]) // 4} samples, {differ} different', file=sys.stderr)
            sys.exit(1)
    elif sys.argv[1] == 'within':
        (ca, a), (cb, b) = read(sys.argv[2]), read(sys.argv[3])
        start = next((i for i in range(0, len(b), 4) if b[i:i + 4] != bytes(4)), len(b))
        start -= start % (4 * cb)  # from the first frame that is not silent
        if ca != cb or b[start:start + len(a)] != a:
            print(f'{sys.argv[2]} is not in {sys.argv[3]} from frame {start // (4 * cb)}', file=sys.stderr)
            sys.exit(1)
    else:
        raise SystemExit(__doc__)
