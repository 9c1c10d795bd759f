#!/usr/bin/env python3
"""Compares Tinplate's console sound with the peer's over the same frames.

Usage: sound_compare.py OURS.wav PEER.wav FRAMES [NAME]

OURS.wav is the runner's --wav (48 kHz mono, 29780 cycles of 1789773 Hz a
frame), PEER.wav the peer's PEERBENCH_WAV (48 kHz stereo, 800 samples a
frame). The peer plays the chip without the console's output filters, so its
sound goes through the same three filters (high-pass 90 Hz and 440 Hz,
low-pass 14 kHz, first order) before anything is compared. Prints one row:

  envelope  correlation of the loudness per frame (RMS), at the lag of up to
            8 frames that fits best (the two start the music a frame or two
            apart), first 30 frames left out
  lag       that lag in frames (positive: ours later)
  tempo     the best correlation when the peer's frames are stretched by up
            to 25 % (a game whose tempo follows the CPU's speed), and the
            stretch
  bands     correlation of the levels in third-octave bands, 50 Hz to 16 kHz,
            of the average spectrum
  dB        mean and largest difference of those levels, after the overall
            gain (also shown) is taken out
"""
import math
import sys
import wave

import numpy as np

RATE = 48000
OURS_PER_FRAME = 29780 * RATE / 1789773
PEER_PER_FRAME = 800.0


def read(path):
    with wave.open(path) as w:
        data = np.frombuffer(w.readframes(w.getnframes()), dtype=np.int16).astype(float)
        if w.getnchannels() == 2:
            data = data.reshape(-1, 2).mean(axis=1)
        if w.getframerate() != RATE:
            sys.exit(f"{path}: {w.getframerate()} Hz, not {RATE}")
    return data


def console_filters(x):
    """The three first-order filters, as Tinplate runs them, applied through
    the spectrum (their exact discrete responses)."""
    dt = 1 / RATE
    size = 1 << math.ceil(math.log2(len(x) + 4 * RATE))
    z = np.exp(-2j * np.pi * np.fft.rfftfreq(size))  # z^-1 at each bin
    response = np.ones_like(z)
    for hz in (90, 440):
        rc = 1 / (2 * math.pi * hz)
        a = rc / (rc + dt)
        response *= a * (1 - z) / (1 - a * z)
    rc = 1 / (2 * math.pi * 14000)
    b = dt / (rc + dt)
    response *= b / (1 - (1 - b) * z)
    return np.fft.irfft(np.fft.rfft(x, size) * response, size)[: len(x)]


def envelope(x, per_frame, frames):
    return np.array([math.sqrt(np.mean(x[int(round(f * per_frame)):int(round((f + 1) * per_frame))] ** 2))
                     for f in range(frames)])


def correlation(a, b):
    if a.std() == 0 or b.std() == 0:
        return float("nan")
    return float(np.corrcoef(a, b)[0, 1])


def best_lag(ours, peer, skip=30, most=8):
    best = (-2.0, 0)
    n = len(ours)
    for lag in range(-most, most + 1):
        a = ours[max(0, lag) + skip:n + min(0, lag)]
        b = peer[max(0, -lag) + skip:n - max(0, lag)]
        c = correlation(a, b)
        if not math.isnan(c) and c > best[0]:
            best = (c, lag)
    return best


def band_levels(x):
    size = 4096
    window = np.hanning(size)
    power = np.zeros(size // 2 + 1)
    count = 0
    for start in range(0, len(x) - size, size // 2):
        power += np.abs(np.fft.rfft(x[start:start + size] * window)) ** 2
        count += 1
    power /= max(count, 1)
    freqs = np.fft.rfftfreq(size, 1 / RATE)
    levels = []
    low = 50.0
    while low * 2 ** (1 / 3) <= 16000:
        high = low * 2 ** (1 / 3)
        inside = (freqs >= low) & (freqs < high)
        levels.append(10 * math.log10(power[inside].sum() + 1e-9))
        low = high
    return np.array(levels)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    ours = read(sys.argv[1])
    peer = console_filters(read(sys.argv[2]))
    frames = min(int(sys.argv[3]), int(len(ours) / OURS_PER_FRAME) - 1, int(len(peer) / PEER_PER_FRAME) - 1)
    name = sys.argv[4] if len(sys.argv) > 4 else sys.argv[1]
    ours_env = envelope(ours, OURS_PER_FRAME, frames)
    peer_env = envelope(peer, PEER_PER_FRAME, frames)
    corr, lag = best_lag(ours_env, peer_env)
    # The peer's frames stretched: its frame f heard at our frame f * stretch.
    tempo = (corr, 1.0)
    for stretch in np.arange(0.80, 1.2501, 0.005):
        shown = int(frames / max(stretch, 1.0))
        warped = np.interp(np.arange(shown) / stretch, np.arange(frames), peer_env)
        c, _ = best_lag(ours_env[:shown], warped)
        if c > tempo[0]:
            tempo = (c, stretch)
    ours_bands, peer_bands = band_levels(ours), band_levels(peer)
    gain = float(np.median(ours_bands - peer_bands))
    diff = np.abs(ours_bands - peer_bands - gain)
    print(f"{name:26s} {frames:6d} {corr:9.3f} {lag:4d} {tempo[0]:7.3f} x{tempo[1]:.3f} "
          f"{correlation(ours_bands, peer_bands):7.3f} {diff.mean():5.1f} {diff.max():5.1f} {gain:+6.1f}")


if __name__ == "__main__":
    main()
