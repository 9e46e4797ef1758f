// Whole renders of one open song: its blocks from its start (or after a seek), joined,
// optionally cut to a number of frames. The WAV worker and the Node tools use it.
import {SAMPLE_RATE} from './engine.mjs';
import {cutFrames, END_GRACE_FRAMES} from './song_end.mjs';

// Returns {pcm: Uint8Array, chips}; onProgress(fraction) after every 100 blocks.
export function renderOpenSong(engine, {seekMs = null, maxFrames = Infinity, onProgress} = {}) {
  const info = engine.info();
  if (seekMs !== null) engine.seekMs(seekMs);
  const frameBytes = 2 * info.chips;
  const expected = Math.min(maxFrames, Math.ceil((info.lengthMs / 1000) * SAMPLE_RATE) + 576);
  let pcm = new Uint8Array(Math.max(1, expected) * frameBytes);
  let used = 0;
  for (let blocks = 1; used < maxFrames * frameBytes; ++blocks) {
    const block = engine.nextBlock();
    if (block.length === 0) break;
    if (used + block.length > pcm.length) {
      const grown = new Uint8Array(Math.max(pcm.length * 2, used + block.length));
      grown.set(pcm.subarray(0, used));
      pcm = grown;
    }
    pcm.set(block, used);
    used += block.length;
    if (onProgress && blocks % 100 === 0) onProgress(Math.min(1, used / frameBytes / expected));
  }
  return {pcm: pcm.slice(0, Math.min(used, maxFrames * frameBytes)), chips: info.chips};
}

// The whole song as `kelmar render` writes it without limits: up to its end, or, for a song
// that has not ended a second past its length, up to its length. Returns {pcm, chips, cut}.
export function renderWholeSong(engine, {onProgress} = {}) {
  const cut = cutFrames(engine.info().lengthMs);
  const taken = cut + END_GRACE_FRAMES;
  const {pcm, chips} = renderOpenSong(engine, {maxFrames: taken, onProgress});
  if (pcm.length < taken * 2 * chips) return {pcm, chips, cut: false};
  return {pcm: pcm.slice(0, cut * 2 * chips), chips, cut: true};
}
