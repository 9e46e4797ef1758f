// Whole renders of one open song: its blocks from its start (or after a seek), joined,
// optionally cut to a number of frames, and, when asked for, each voice alone beside them from
// the same pass. The WAV worker and the Node tools use it.
import {SAMPLE_RATE} from './engine.mjs';
import {cutFrames, END_GRACE_FRAMES} from './song_end.mjs';

// Bytes appended block by block into an array that doubles when it is full.
class GrowingBytes {
  constructor(size) {
    this.bytes = new Uint8Array(Math.max(1, size));
    this.used = 0;
  }

  append(part) {
    if (this.used + part.length > this.bytes.length) {
      const grown = new Uint8Array(Math.max(this.bytes.length * 2, this.used + part.length));
      grown.set(this.bytes.subarray(0, this.used));
      this.bytes = grown;
    }
    this.bytes.set(part, this.used);
    this.used += part.length;
  }

  // A copy of the first `length` bytes (all of them by default).
  take(length = this.used) {
    return this.bytes.slice(0, Math.min(length, this.used));
  }
}

// Returns {pcm: Uint8Array, chips, voices}: voices is null, or with `withVoices` one Uint8Array
// of mono 16-bit samples per voice, frame for frame beside pcm. onProgress(fraction) after
// every 100 blocks.
export function renderOpenSong(engine, {seekMs = null, maxFrames = Infinity, onProgress, withVoices = false} = {}) {
  const info = engine.info();
  if (seekMs !== null) engine.seekMs(seekMs);
  const frameBytes = 2 * info.chips;
  const expected = Math.min(maxFrames, Math.ceil((info.lengthMs / 1000) * SAMPLE_RATE) + 576);
  const pcm = new GrowingBytes(expected * frameBytes);
  const voices = [];
  for (let v = 0; withVoices && v < info.voices; ++v) voices.push(new GrowingBytes(expected * 2));
  for (let blocks = 1; pcm.used < maxFrames * frameBytes; ++blocks) {
    const block = engine.nextBlock(withVoices);
    if (block.length === 0) break;
    pcm.append(block);
    voices.forEach((voice, v) => {
      const samples = engine.voiceBlock(v, block.length / frameBytes);
      voice.append(new Uint8Array(samples.buffer, samples.byteOffset, samples.byteLength));
    });
    if (onProgress && blocks % 100 === 0) onProgress(Math.min(1, pcm.used / frameBytes / expected));
  }
  const frames = Math.min(pcm.used / frameBytes, maxFrames);
  return {pcm: pcm.take(frames * frameBytes), chips: info.chips,
          voices: withVoices ? voices.map((voice) => voice.take(frames * 2)) : null};
}

// The whole song as `kelmar render` writes it without limits: up to its end, or, for a song
// that has not ended a second past its length, up to its length. Returns {pcm, chips, voices,
// cut}; voices as renderOpenSong gives them.
export function renderWholeSong(engine, {onProgress, withVoices = false} = {}) {
  const cut = cutFrames(engine.info().lengthMs);
  const taken = cut + END_GRACE_FRAMES;
  const {pcm, chips, voices} = renderOpenSong(engine, {maxFrames: taken, onProgress, withVoices});
  if (pcm.length < taken * 2 * chips) return {pcm, chips, voices, cut: false};
  // The voices are cut in place: they may be long, and nothing else holds them.
  return {pcm: pcm.slice(0, cut * 2 * chips), chips, voices: voices && voices.map((voice) => voice.subarray(0, cut * 2)),
          cut: true};
}
