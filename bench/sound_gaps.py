#!/usr/bin/env python3
"""Gaps in a recording of the window's console sound.

Usage: sound_gaps.py RECORDING [REFERENCE.wav]

RECORDING is what the player heard: a WAV, or raw 16-bit little-endian mono
at 48 kHz (what `parec --format=s16le --channels=1 --rate=48000` writes from
a sink's monitor). A gap is a run of more than 5 ms of exact zeros between
the first and the last sound: when the window's queue runs dry its sound
fades to 0 and stays there until the queue has refilled. The music's own
rests are zeros too; REFERENCE, the runner's --wav of the same cartridge,
gives them, and a run as long as one of them (within 2 ms) is taken for
that rest, not a gap.

Prints the recording's length, the gaps (how many, the longest, where) and
the rests left out. Needs NumPy (Debian: python3-numpy).
"""
import sys
import wave

import numpy as np

RATE = 48000
GAP = RATE * 5 // 1000


def read(path):
    if path.endswith(".wav"):
        with wave.open(path) as w:
            return np.frombuffer(w.readframes(w.getnframes()), dtype=np.int16)
    return np.fromfile(path, dtype="<i2")


def silent_runs(x):
    """(start, length) of the runs of zeros longer than 5 ms between the
    first and the last sound."""
    quiet = np.concatenate(([0], (x == 0).astype(np.int8), [0]))
    edges = np.diff(quiet)
    starts, ends = np.where(edges == 1)[0], np.where(edges == -1)[0]
    sound = np.nonzero(x)[0]
    if len(sound) == 0:
        return []
    inside = (starts > sound[0]) & (ends <= sound[-1]) & (ends - starts > GAP)
    return list(zip(starts[inside], ends[inside] - starts[inside]))


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    x = read(sys.argv[1])
    rests = [length for _, length in silent_runs(read(sys.argv[2]))] if len(sys.argv) == 3 else []
    gaps, left_out = [], []
    for start, length in silent_runs(x):
        (left_out if any(abs(length - r) <= RATE * 2 // 1000 for r in rests) else gaps).append((start, length))
    ms = lambda n: n * 1000 / RATE
    print(f"{sys.argv[1]}: {len(x) / RATE:.1f} s")
    print(f"  gaps over 5 ms: {len(gaps)}" + (f", longest {ms(max(l for _, l in gaps)):.1f} ms" if gaps else ""))
    for start, length in sorted(gaps, key=lambda g: -g[1])[:5]:
        print(f"    at {start / RATE:8.3f} s  {ms(length):6.1f} ms")
    for start, length in left_out:
        print(f"  the music's rest at {start / RATE:8.3f} s  {ms(length):6.1f} ms, left out")


if __name__ == "__main__":
    main()
