#!/usr/bin/env python3
"""Synthesises sound/music-box-tolvern.wav, the phrase played after a scan.

A music box sounds when a steel tine is plucked: a near-pure tone whose
overtones sit at the inharmonic ratios of a vibrating cantilever (about 6.27
and 17.55 times the fundamental) and die away much faster than it. Each note
here is that tone with a quick attack and an exponential decay; the phrase
climbs a G major arpeggio, turns, and settles on a rolled G major chord.

Only the Python standard library is used and the output is the same on every
run, so the committed file can always be regenerated:

    python3 tools/make-sound.py [output.wav]
"""

import math
import struct
import sys
import wave
from pathlib import Path

SAMPLE_RATE = 44100
LENGTH_SECONDS = 2.6
PEAK = 10 ** (-6 / 20)  # -6 dBFS leaves room and is pleasant at normal volume
FADE_OUT_SECONDS = 0.25

# (start in seconds, MIDI note, loudness)
PHRASE = [
    (0.00, 86, 0.80),  # D6
    (0.16, 91, 0.85),  # G6
    (0.32, 95, 0.85),  # B6
    (0.48, 98, 0.90),  # D7
    (0.72, 96, 0.75),  # C7
    (0.88, 93, 0.75),  # A6
    (1.04, 90, 0.80),  # F#6
    # the closing chord, rolled from the bottom as a music box plays it
    (1.28, 79, 0.70),  # G5
    (1.30, 83, 0.60),  # B5
    (1.32, 86, 0.60),  # D6
    (1.34, 91, 0.85),  # G6
]

# (frequency ratio, relative amplitude, decay time constant in seconds)
TINE_PARTIALS = [
    (1.0, 1.00, None),  # fundamental: decay depends on pitch, below
    (2.0, 0.05, 0.30),  # slight body from the comb's base
    (6.27, 0.16, 0.07),  # second bending mode of the tine
    (17.55, 0.05, 0.02),  # third mode: the metallic tick of the pluck
]
ATTACK_SECONDS = 0.003


def note_frequency(midi_note):
    return 440.0 * 2 ** ((midi_note - 69) / 12)


def fundamental_decay(frequency):
    # Lower tines are longer and ring for longer.
    return 0.55 * (1000.0 / frequency) ** 0.5 + 0.15


def add_note(samples, start, midi_note, loudness):
    frequency = note_frequency(midi_note)
    first = int(start * SAMPLE_RATE)
    nyquist = SAMPLE_RATE / 2
    for ratio, amplitude, decay in TINE_PARTIALS:
        partial = frequency * ratio
        if partial >= 0.45 * SAMPLE_RATE or partial >= nyquist:
            continue  # would fold back as an out-of-tune alias
        decay = decay or fundamental_decay(frequency)
        step = 2 * math.pi * partial / SAMPLE_RATE
        last = min(len(samples), first + int(decay * 8 * SAMPLE_RATE))
        for index in range(first, last):
            t = (index - first) / SAMPLE_RATE
            envelope = min(1.0, t / ATTACK_SECONDS) * math.exp(-t / decay)
            samples[index] += loudness * amplitude * envelope * math.sin(step * (index - first))


def render():
    samples = [0.0] * int(LENGTH_SECONDS * SAMPLE_RATE)
    for start, midi_note, loudness in PHRASE:
        add_note(samples, start, midi_note, loudness)
    # A smooth fade over the last moments, so the file does not end in a click.
    fade_length = int(FADE_OUT_SECONDS * SAMPLE_RATE)
    for offset in range(fade_length):
        index = len(samples) - fade_length + offset
        samples[index] *= 0.5 * (1 + math.cos(math.pi * offset / fade_length))
    scale = PEAK / max(abs(value) for value in samples)
    return [round(value * scale * 32767) for value in samples]


def write_wave(path, frames):
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(SAMPLE_RATE)
        out.writeframes(struct.pack("<%dh" % len(frames), *frames))


def main():
    default = Path(__file__).resolve().parent.parent / "sound" / "music-box-tolvern.wav"
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else default
    write_wave(target, render())
    print(target)


if __name__ == "__main__":
    main()
