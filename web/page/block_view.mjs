// The view buffer that goes between the audio worklet and the page, one block at a time: the
// block's interleaved samples (the heard voices), the register bytes of its last player call,
// then each voice alone, 576 samples a voice (from an even offset, for an Int16Array over it).
import {MAX_BLOCK_BYTES, MAX_VOICE_BYTES, REGISTER_BYTES} from './engine.mjs';

export const VIEW_REGISTERS_AT = MAX_BLOCK_BYTES;
export const VIEW_VOICES_AT = MAX_BLOCK_BYTES + REGISTER_BYTES + (REGISTER_BYTES & 1);
export const VIEW_BYTES = VIEW_VOICES_AT + MAX_VOICE_BYTES;

// Voice v's `frames` samples in a view buffer (a Uint8Array of VIEW_BYTES).
export function viewVoice(bytes, v, frames) {
  return new Int16Array(bytes.buffer, bytes.byteOffset + VIEW_VOICES_AT + v * 576 * 2, frames);
}
