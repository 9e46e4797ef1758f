#!/usr/bin/env python3
"""Writes the malformed song files in files/, one defect each (README.md lists them).

The files are committed; this script documents how each was made and remakes them:
    python3 tests/hostile/make_files.py
"""
import os
import random

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "files")


def word(value):
    return bytes([value & 0xFF, (value >> 8) & 0xFF])


def load_file(begin, block, end=None):
    """The binary load form: marker, first and last address, block."""
    if end is None:
        end = begin + len(block) - 1
    return b"\xff\xff" + word(begin) + word(end & 0xFFFF) + bytes(block)


# TMC: a 0x1a0-byte header (name, speed, calls per frame, instrument and pattern address
# tables), the song lines (16 bytes each, channel c's pattern at byte 15 - 2c), the 80-byte
# instruments and the pattern streams.
TONE = bytes([0xA8, 0x08, 0x00] * 21) + bytes(80 - 63)


def tmc_block(begin, lines, instruments=None, patterns=None, speed=2, fpj=1, name=b"HOSTILE",
              instrument_address=None, pattern_address=None, trailer=b""):
    instruments = instruments if instruments is not None else {0: TONE}
    patterns = patterns or {}
    block = bytearray(0x1A0)
    block[0:30] = name.ljust(30, b" ")[:30]
    block[0x1E] = speed
    block[0x1F] = fpj
    for line in lines:
        for c in range(7, -1, -1):
            pattern, transposition = line[c] if isinstance(line[c], tuple) else (line[c], 0)
            block += bytes([transposition, pattern])
    for n, record in sorted(instruments.items()):
        address = begin + len(block)
        block[0x20 + n], block[0x60 + n] = address & 0xFF, address >> 8
        block += record
    for n, stream in sorted(patterns.items()):
        address = begin + len(block)
        block[0xA0 + n], block[0x120 + n] = address & 0xFF, address >> 8
        block += stream
    for n, address in (instrument_address or {}).items():
        block[0x20 + n], block[0x60 + n] = address & 0xFF, address >> 8
    for n, address in (pattern_address or {}).items():
        block[0xA0 + n], block[0x120 + n] = address & 0xFF, address >> 8
    return block + trailer


def all_channels(pattern):
    return [pattern] * 8


END_LINE = [0xFF] + [0x7F] * 7
NOTES = bytes([0x80, 0x10, 0x0F, 0xC1, 0x14, 0x0F, 0xC1]) * 8  # select 0, notes, empty rows


def tmc_song(begin=0x3000, **options):
    options.setdefault("patterns", {1: NOTES})
    lines = options.pop("lines", [all_channels(1), END_LINE])
    return load_file(begin, tmc_block(begin, lines, **options))


# MPT: a 458-byte header (instrument and pattern address tables, four frequency tables, the
# track addresses, pattern length and tempo), then tracks (two bytes per position, 0x40 or more
# is the end marker), instruments (48 bytes) and patterns.
MPT_TONE = bytes([0xAF, 0x00] * 16) + bytes(16)
MPT_NOTES = bytes([0x40, 0x10, 0xF0, 0x81, 0x14, 0xF0, 0x80])  # instrument 0, notes, rests


def mpt_song(begin=0x4000, tracks=None, instruments=None, patterns=None, pattern_length=16,
             tempo=3, instrument_address=None, pattern_address=None, track_address=None,
             end=None, cut=None, fill=None):
    tracks = tracks or [[(1, 0), (0x40, 0)]] + [[(63, 0), (0x40, 0)]] * 3
    instruments = instruments if instruments is not None else {0: MPT_TONE}
    patterns = patterns if patterns is not None else {1: MPT_NOTES}
    image = bytearray(458)
    for k in range(4):
        for n in range(64):
            image[0xC0 + 64 * k + n] = (255 - 64 * k - n) & 0xFF
    image[0x1C8] = pattern_length
    image[0x1C9] = tempo
    for c, track in enumerate(tracks):
        address = begin + len(image)
        image[0x1C0 + c], image[0x1C4 + c] = address & 0xFF, address >> 8
        for pattern, transposition in track:
            image += bytes([pattern, transposition])
    for n, record in sorted(instruments.items()):
        address = begin + len(image)
        image[2 * n:2 * n + 2] = word(address)
        image += record
    for n, stream in sorted(patterns.items()):
        address = begin + len(image)
        image[0x40 + 2 * n:0x42 + 2 * n] = word(address)
        image += stream
    for n, address in (instrument_address or {}).items():
        image[2 * n:2 * n + 2] = word(address)
    for n, address in (pattern_address or {}).items():
        image[0x40 + 2 * n:0x42 + 2 * n] = word(address)
    for c, address in (track_address or {}).items():
        image[0x1C0 + c], image[0x1C4 + c] = address & 0xFF, address >> 8
    if fill is not None:
        image[458:] = bytes([fill]) * (len(image) - 458)
    data = load_file(begin, image, end)
    return data if cut is None else data[:cut]


def tmc_with_last_byte(options_for, begin=0x3000):
    """A TMC song with an address that points at the block's last byte."""
    last = begin + len(tmc_block(begin, [all_channels(1), END_LINE], patterns={1: NOTES},
                                 **options_for(0))) - 1
    return tmc_song(begin, **options_for(last))


def tmc_random_lines(rnd):
    """A valid header, then 20 random lines whose pattern numbers are below 128, then random."""
    block = bytearray(rnd.randrange(256) for _ in range(0x1A0 + 16 * 20 + 0x400))
    block[0x1F] = 1 + rnd.randrange(4)
    for n in range(64):  # instruments behind the lines, so that the song table holds them
        address = 0x2000 + 0x1A0 + 16 * 20 + rnd.randrange(0x3B0)
        block[0x20 + n], block[0x60 + n] = address & 0xFF, address >> 8
    for line in range(20):
        for c in range(8):
            block[0x1A0 + 16 * line + 15 - 2 * c] &= 0x7F
    return load_file(0x2000, block)


def mpt_random_tracks(rnd):
    """Random bytes after the marker, but with tracks that play eight positions of random
    patterns before they run on into random bytes."""
    image = bytearray(rnd.randrange(256) for _ in range(0x500))
    for c in range(4):
        address = 0x4000 + 0x200 + 32 * c
        image[0x1C0 + c], image[0x1C4 + c] = address & 0xFF, address >> 8
        for position in range(8):
            image[0x200 + 32 * c + 2 * position] &= 0x3F
    return load_file(0x4000, image)


def files():
    rnd = random.Random(20240607)
    header_only = load_file(0x2000, bytes(0x1A0))
    yield "tmc_one_byte.tmc", b"\xff"
    yield "tmc_marker_only.tmc", b"\xff\xff"
    yield "tmc_zero_marker.tm8", b"\x00\x00" + tmc_song()[2:]
    yield "tmc_header_one_short.tmc", load_file(0x2000, bytes(0x19F))
    yield "tmc_header_only.tmc", header_only
    yield "tmc_all_ff.tmc", load_file(0x2000, b"\xff" * 0x400)
    yield "tmc_patterns_below_block.tmc", tmc_song(
        pattern_address={n: 0x0200 + n for n in range(128)})
    yield "tmc_instruments_below_block.tmc", tmc_song(
        instrument_address={n: 0x0100 + n for n in range(64)})
    yield "tmc_instr_at_block_end.tmc", tmc_with_last_byte(lambda last: {"instrument_address": {0: last}})
    yield "tmc_pattern_at_block_end.tmc", tmc_with_last_byte(
        lambda last: {"pattern_address": {1: last}, "trailer": b"\x80"})
    yield "tmc_speed_cut_at_block_end.tmc", tmc_song(patterns={1: NOTES + b"\x40\x81"})
    yield "tmc_fpj_255.tmc", tmc_song(fpj=255, speed=0)
    yield "tmc_line_zero_ends.tmc", tmc_song(lines=[END_LINE, all_channels(1)])
    yield "tmc_end_line_loops_to_itself.tmc", tmc_song(lines=[all_channels(1), [(0xFF, 1)] + [0x7F] * 7])
    yield "tmc_slow_lines_to_block_end.tmc", tmc_song(speed=0x7F, lines=[all_channels(1)] * 12,
                                                      instruments={})
    yield "tmc_random_lines.tm8", tmc_random_lines(rnd)
    yield "mpt_one_byte.mpt", b"\xff"
    yield "mpt_marker_only.mpt", b"\xff\xff"
    yield "mpt_header_one_short.mpt", mpt_song(cut=6 + 457)
    yield "mpt_end_below_begin.mpt", mpt_song(end=0x3FFF)
    yield "mpt_header_and_nothing.mpt", mpt_song(cut=6 + 458)
    yield "mpt_all_zero.mpt", load_file(0x4000, bytes(0x300))
    yield "mpt_tracks_at_image_end.mpt", mpt_song(begin=0, track_address={c: 0xFFFF for c in range(4)})
    yield "mpt_patterns_before_image.mpt", mpt_song(pattern_address={n: 0x0010 + n for n in range(64)})
    yield "mpt_instr_at_image_end.mpt", mpt_song(begin=0, instrument_address={0: 0xFFF0})
    yield "mpt_tempo0_len0.mpt", mpt_song(pattern_length=0, tempo=0,
                                                 tracks=[[(1, 0)] * 4] * 4)
    yield "mpt_pattern_only_instruments.mpt", mpt_song(patterns={1: bytes([0x40]) * 600})
    yield "mpt_random_tracks.mpt", mpt_random_tracks(rnd)


def main():
    os.makedirs(HERE, exist_ok=True)
    for name, data in files():
        with open(os.path.join(HERE, name), "wb") as out:
            out.write(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
