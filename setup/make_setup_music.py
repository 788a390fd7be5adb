#!/usr/bin/env python3
"""Makes "setup.ulx", the installer's background music: a short synthetic tune of our own
(a slow arpeggio over a bass line, soft plucked tones), encoded once with lame.

    python3 setup/make_setup_music.py setup/setup.ulx

The result is committed beside this script; run it again only to change the tune.
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 44100
BEAT = 0.25  # seconds per step
# Chords of the progression (MIDI notes), one bar of eight steps each.
CHORDS = [(57, 60, 64, 69), (53, 57, 60, 65), (48, 52, 55, 60), (55, 59, 62, 67)] * 2
PATTERN = (0, 1, 2, 3, 2, 1, 2, 3)


def frequency(note):
    return 440.0 * 2 ** ((note - 69) / 12)


def pluck(note, seconds, level):
    """A plucked tone: a few harmonics under an exponential decay."""
    f = frequency(note)
    count = int(seconds * RATE)
    out = []
    for i in range(count):
        t = i / RATE
        envelope = math.exp(-3.5 * t) * min(1.0, t / 0.005)
        value = sum(math.sin(2 * math.pi * f * k * t) / k ** 1.8 for k in (1, 2, 3, 4))
        out.append(level * envelope * value)
    return out


def render():
    steps = len(CHORDS) * len(PATTERN)
    total = int((steps * BEAT + 2.0) * RATE)
    left = [0.0] * total
    right = [0.0] * total
    for bar, chord in enumerate(CHORDS):
        start = int(bar * len(PATTERN) * BEAT * RATE)
        bass = pluck(chord[0] - 12, 2.2, 0.30)
        for i, v in enumerate(bass):
            left[start + i] += v
            right[start + i] += v
        for step, index in enumerate(PATTERN):
            at = start + int(step * BEAT * RATE)
            pan = 0.3 + 0.4 * (index / 3)
            for i, v in enumerate(pluck(chord[index] + 12, 1.2, 0.18)):
                left[at + i] += v * (1 - pan)
                right[at + i] += v * pan
    return left, right


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_setup_music.py OUT.ulx")
    left, right = render()
    with tempfile.TemporaryDirectory() as folder:
        wav_path = os.path.join(folder, "tune.wav")
        with wave.open(wav_path, "wb") as wav:
            wav.setnchannels(2)
            wav.setsampwidth(2)
            wav.setframerate(RATE)
            frames = bytearray()
            for l, r in zip(left, right):
                frames += struct.pack("<hh", int(max(-1, min(1, l)) * 32000), int(max(-1, min(1, r)) * 32000))
            wav.writeframes(bytes(frames))
        subprocess.run(["lame", "--quiet", "-b", "96", "-q", "2", wav_path, sys.argv[1]], check=True)


if __name__ == "__main__":
    main()
