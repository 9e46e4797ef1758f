// The audio thread's player: each song a song of its own in the worklet's one engine instance,
// its 576-frame blocks pulled into the 128-frame quanta of the audio graph. It never waits for
// the page. Its steady state makes no object: each block is rendered into a ring of arrays made
// once, with the register values of its last player call. The channel view gets the block that
// starts playing in a view buffer that the page lends and hands back once it has drawn it, so
// there is one message each way per frame the page draws, not one per block, and none while the
// page is busy. Each block comes with every voice alone beside it, rendered in the same pass, for
// the strips' own oscilloscopes; the voices heard are set from the next block rendered on.
// When the context does not run at 44100 Hz, the frames are resampled here
// (linear interpolation).
//
// Every message about a song carries the id the page gave its load, so that the page can tell
// a late message of the previous song from one of the song it has just asked for.
import './worklet_scope.mjs';  // first: what the engine's loader expects of its scope
import {VIEW_REGISTERS_AT, VIEW_VOICES_AT} from './block_view.mjs';
import {ALL_VOICES, MAX_BLOCK_BYTES, MAX_VOICE_BYTES, newEngine, REGISTER_BYTES, SAMPLE_RATE} from './engine.mjs';
import {cutFrames, END_GRACE_FRAMES} from './song_end.mjs';

// The output is the chip's level above its rest (the lowest sample value), so that silence,
// before, between and after songs, is the level the chip rests at and no start or stop jumps.
// Starts, pauses and stops still fade over this many output frames, as the chip's level when a
// control is used is anywhere in its range.
const FADE_FRAMES = 441;
const LEVEL = 1 / 32768;  // a sample's level above rest, as the graph takes it

// Blocks rendered ahead of the one playing: enough for the second past a song's length that
// decides whether it ends by itself, as `kelmar render` decides it, before the length is played.
const RING_BLOCKS = Math.ceil(END_GRACE_FRAMES / 576) + 6;

class KelmarPlayer extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.wasm = options.processorOptions.wasm;
    this.testHook = options.processorOptions.testHook === true;
    this.step = SAMPLE_RATE / sampleRate;  // song frames per output frame
    this.fadeStep = 1 / Math.round((FADE_FRAMES * sampleRate) / SAMPLE_RATE);
    this.engine = null;
    this.id = -1;
    this.blocksRendered = 0;
    this.loadToken = 0;
    this.paused = false;
    this.ringBytes = new Uint8Array(RING_BLOCKS * MAX_BLOCK_BYTES);
    this.ringSamples = [];
    this.ringBlocks = [];
    for (let b = 0; b < RING_BLOCKS; ++b) {
      this.ringBlocks.push(this.ringBytes.subarray(b * MAX_BLOCK_BYTES, (b + 1) * MAX_BLOCK_BYTES));
      this.ringSamples.push(new Int16Array(this.ringBytes.buffer, b * MAX_BLOCK_BYTES, MAX_BLOCK_BYTES / 2));
    }
    this.ringVoices = [];
    const voiceBytes = new Uint8Array(RING_BLOCKS * MAX_VOICE_BYTES);
    for (let b = 0; b < RING_BLOCKS; ++b) {
      this.ringVoices.push(voiceBytes.subarray(b * MAX_VOICE_BYTES, (b + 1) * MAX_VOICE_BYTES));
    }
    this.ringRegisters = new Uint8Array(RING_BLOCKS * REGISTER_BYTES);
    this.ringFrames = new Int32Array(RING_BLOCKS);
    this.ringStart = new Float64Array(RING_BLOCKS);  // each block's first frame, from positionMs
    // The fades: the song's share rises to 1; what was heard when a control stopped it is held
    // and falls to 0.
    this.songGain = 0;
    this.tail = [0, 0];
    this.tailGain = 0;
    this.lastLevels = [0, 0];  // the song's level at the last output frame, before its fade
    this.viewBytes = null;  // the page's view buffer while it is here
    this.viewMessage = {type: 'view', id: -1, bytes: null, frame: 0, positionMs: 0, sampleCount: 0, chips: 1};
    this.viewTransfer = [null];
    // The voices the page asked to hear, for the load they were asked for: they may come
    // before the song they are for has opened.
    this.heardId = -1;
    this.heard = ALL_VOICES;
    this.resetSong(0);
    this.port.onmessage = (event) => this.onMessage(event.data);
  }

  resetSong(positionMs) {
    this.head = 0;  // ring slot of the block playing
    this.queued = 0;  // blocks after it, rendered and not yet playing
    this.ringFrames[0] = 0;
    this.ringStart[0] = 0;
    this.blockFrames = 0;
    this.block = this.ringSamples[0];
    this.blockShown = true;  // nothing the page has not seen
    this.cursor = 0;  // fractional frame index into the current block
    this.positionMs = positionMs;  // where the frames counted below start
    this.playedFrames = 0;
    this.renderedFrames = 0;
    this.ended = false;
    this.engineEnded = false;  // the engine has no block left
    this.decided = false;  // whether the song ends by itself is known
    this.cut = false;  // it does not: it stops at its length
    const lengthMs = this.info ? this.info.lengthMs : 0;
    this.cutFrame = cutFrames(lengthMs, positionMs);
    this.collected = [];
  }

  // After a seek: where it went and how many blocks the song had rendered before it, so that
  // a test can repeat the same calls on a song of its own.
  markSeek(targetMs) {
    const blocksBefore = this.blocksRendered;
    this.resetSong(this.engine.seekMs(targetMs));
    this.seekTargetMs = targetMs;
    this.blocksBeforeSeek = blocksBefore;
  }

  async load(message) {
    const token = ++this.loadToken;
    this.silence();
    this.heardId = message.id;
    this.heard = message.heard ?? ALL_VOICES;
    const engine = await newEngine(this.wasm);  // a fresh song, with a fresh generator
    if (token !== this.loadToken) return;  // another song was asked for meanwhile
    const result = engine.open(message.name, new Uint8Array(message.bytes));
    if (result !== 0) {
      this.port.postMessage({type: 'failed', id: message.id, result});
      return;
    }
    this.info = engine.info();
    this.engine = engine;
    this.id = message.id;
    if (this.heardId === message.id) this.setVoices(this.heard);
    this.resetSong(0);
    this.paused = false;
    this.blocksRendered = 0;
    this.seekTargetMs = -1;
    this.blocksBeforeSeek = 0;
    if (message.startMs > 0) this.markSeek(message.startMs);
    this.port.postMessage({type: 'loaded', id: message.id, info: this.info,
                           positionMs: this.positionMs});
  }

  // Ends the song that plays, if any: what it sounded last fades out.
  silence() {
    this.holdTail();
    if (this.engine) this.engine.close();
    this.engine = null;
    this.id = -1;
  }

  // What is heard now becomes the tail that fades out, and the song's share starts from 0.
  holdTail() {
    for (let k = 0; k < 2; ++k) this.tail[k] = this.tail[k] * this.tailGain + this.lastLevels[k] * this.songGain;
    this.tailGain = 1;
    this.songGain = 0;
  }

  onMessage(message) {
    switch (message.type) {
      case 'load':
        this.load(message).catch((error) =>
          this.port.postMessage({type: 'error', id: message.id, message: `cannot start ${message.name}: ${error}`}));
        break;
      case 'pause':
        if (message.paused && !this.paused) this.holdTail();
        this.paused = message.paused;
        break;
      case 'stop':
        ++this.loadToken;
        this.silence();
        this.resetSong(0);
        break;
      case 'seek':
        if (this.engine && message.id === this.id) {
          this.holdTail();
          this.markSeek(message.ms);
          this.port.postMessage({type: 'seeked', id: this.id, positionMs: this.positionMs});
        }
        break;
      case 'voices':
        this.heardId = message.id;
        this.heard = message.heard;
        if (this.engine && message.id === this.id) this.setVoices(message.heard);
        break;
      case 'view':  // the page's view buffer, for the latest block
        this.viewBytes = message.bytes;
        this.sendView();
        break;
      case 'collected':  // the test hook: every frame played since the load or the last seek
        if (this.testHook) this.sendCollected();
        break;
    }
  }

  // The voices heard from the next block the engine renders on; the page hears back which.
  setVoices(heard) {
    this.port.postMessage({type: 'voices', id: this.id, heard: this.engine.setVoices(heard)});
  }

  sendCollected() {
    const frameBytes = this.engine ? 2 * this.info.chips : 0;
    const total = this.playedFrames * frameBytes;
    const bytes = new Uint8Array(total);
    let used = 0;
    for (const block of this.collected) {
      const part = block.subarray(0, Math.min(block.length, total - used));
      bytes.set(part, used);
      used += part.length;
      if (used >= total) break;
    }
    this.port.postMessage({type: 'collected', id: this.id, positionMs: this.positionMs, bytes,
                           seekTargetMs: this.seekTargetMs, blocksBeforeSeek: this.blocksBeforeSeek},
                          [bytes.buffer]);
  }

  // The block playing into the page's view buffer, when the page has lent it and has not seen
  // that block yet, laid out as block_view.mjs says.
  sendView() {
    if (this.viewBytes === null || this.blockShown) return;
    const view = this.viewMessage;
    view.id = this.id;
    view.bytes = this.viewBytes;
    view.bytes.set(this.ringBlocks[this.head]);
    view.bytes.set(this.ringRegisters.subarray(this.head * REGISTER_BYTES, (this.head + 1) * REGISTER_BYTES),
                   VIEW_REGISTERS_AT);
    view.bytes.set(this.ringVoices[this.head], VIEW_VOICES_AT);
    view.frame = this.ringStart[this.head];
    view.positionMs = this.positionMs + (this.ringStart[this.head] * 1000) / SAMPLE_RATE;
    view.sampleCount = this.blockFrames * this.info.chips;
    view.chips = this.info.chips;
    this.viewTransfer[0] = view.bytes.buffer;
    this.port.postMessage(view, this.viewTransfer);
    view.bytes = null;
    this.viewTransfer[0] = null;
    this.viewBytes = null;
    this.blockShown = true;
  }

  // Renders one block into the ring behind those queued; false when the engine has none left
  // or the decision about the song's end needs no more.
  renderBlock() {
    if (this.engineEnded || this.decided || this.queued + 1 >= RING_BLOCKS) return false;
    const slot = (this.head + this.queued + 1) % RING_BLOCKS;
    const bytes = this.engine.nextBlockInto(this.ringBlocks[slot], this.ringVoices[slot]);
    if (bytes === 0) {
      this.engineEnded = true;
      this.decide();
      return false;
    }
    ++this.blocksRendered;
    const frames = bytes / (2 * this.info.chips);
    this.engine.registersInto(this.ringRegisters, slot * REGISTER_BYTES);
    if (this.testHook) this.collected.push(this.ringBlocks[slot].slice(0, bytes));  // only when asked for
    this.ringFrames[slot] = frames;
    this.ringStart[slot] = this.renderedFrames;
    this.renderedFrames += frames;
    ++this.queued;
    this.decide();
    return true;
  }

  // A song that has not ended a second past its length never will, as `kelmar render` judges:
  // it stops at its length, and the blocks rendered past that are dropped.
  decide() {
    if (this.decided) return;
    if (this.engineEnded) {
      this.decided = true;
      return;
    }
    if (this.renderedFrames < this.cutFrame + END_GRACE_FRAMES) return;
    this.decided = true;
    this.cut = true;
    // Keep the blocks up to the cut, the last of them shortened.
    let kept = 0;
    for (let q = 0; q <= this.queued; ++q) {
      const slot = (this.head + q) % RING_BLOCKS;
      const start = this.ringStart[slot];
      if (q > 0 && start >= this.cutFrame) break;
      this.ringFrames[slot] = Math.max(0, Math.min(this.ringFrames[slot], this.cutFrame - start));
      kept = q;
    }
    this.queued = kept;
    this.blockFrames = Math.min(this.blockFrames, this.ringFrames[this.head]);
  }

  // Moves on to the next block; false at the end of the song.
  nextBlock() {
    if (this.queued === 0) this.renderBlock();
    if (this.queued === 0) return false;
    // A block that plays past the length plays only once it is known that the song ends.
    const next = (this.head + 1) % RING_BLOCKS;
    while (!this.decided && this.ringStart[next] + this.ringFrames[next] > this.cutFrame) {
      if (!this.renderBlock()) break;
    }
    if (this.queued === 0) return false;
    this.head = next;
    --this.queued;
    this.block = this.ringSamples[next];
    this.blockFrames = this.ringFrames[next];
    this.blockShown = false;
    this.sendView();
    return true;
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    if (!this.engine || this.paused || this.ended) {
      this.writeTail(left, right, 0);
      return true;
    }
    // From a second before the length on, one block ahead per quantum, so that the song's end
    // is known before the length plays.
    if (!this.decided && this.renderedFrames + END_GRACE_FRAMES >= this.cutFrame &&
        this.renderedFrames - this.playedFrames < END_GRACE_FRAMES + 1152) {
      this.renderBlock();
    }
    const fading = this.songGain < 1 || this.tailGain > 0;
    if (this.step === 1 && !fading) this.copyFrames(left, right);
    else this.resampleFrames(left, right, fading);
    return true;
  }

  // The usual case, a context at 44100 Hz and no fade: the block's frames as they are.
  copyFrames(left, right) {
    const chips = this.info.chips;
    for (let i = 0; i < left.length;) {
      if (this.cursor >= this.blockFrames) {
        this.cursor -= this.blockFrames;
        if (!this.nextBlock()) {
          this.endSong(left, right, i);
          return;
        }
        continue;
      }
      const block = this.block;
      const end = i + Math.min(left.length - i, this.blockFrames - this.cursor);
      let at = this.cursor * chips;
      this.cursor += end - i;
      this.playedFrames += end - i;
      if (chips === 2) {
        for (; i < end; ++i, at += 2) {
          left[i] = (block[at] + 32768) * LEVEL;
          right[i] = (block[at + 1] + 32768) * LEVEL;
        }
      } else {
        for (; i < end; ++i, ++at) {
          const level = (block[at] + 32768) * LEVEL;
          left[i] = level;
          right[i] = level;
        }
      }
    }
    this.lastLevels[0] = left[left.length - 1];
    this.lastLevels[1] = right[right.length - 1];
  }

  // Another rate, or a fade: each output frame interpolated between the song's frames.
  resampleFrames(left, right, fading) {
    const chips = this.info.chips;
    let lastLeft = this.lastLevels[0];
    let lastRight = this.lastLevels[1];
    for (let i = 0; i < left.length; ++i) {
      while (this.cursor >= this.blockFrames) {
        this.cursor -= this.blockFrames;
        if (!this.nextBlock()) {
          this.lastLevels[0] = lastLeft;
          this.lastLevels[1] = lastRight;
          this.endSong(left, right, i);
          return;
        }
      }
      const whole = Math.floor(this.cursor);
      const fraction = this.cursor - whole;
      for (let k = 0; k < chips; ++k) {
        const here = this.block[whole * chips + k];
        let value = here;
        if (fraction > 0) {
          const next = whole + 1 < this.blockFrames ? this.block[(whole + 1) * chips + k] : here;
          value = here + (next - here) * fraction;
        }
        (k === 0 ? left : right)[i] = (value + 32768) * LEVEL;
      }
      if (chips === 1) right[i] = left[i];
      lastLeft = left[i];
      lastRight = right[i];
      if (fading) this.fade(left, right, i);
      const before = Math.floor(this.cursor);
      this.cursor += this.step;
      this.playedFrames += Math.floor(this.cursor) - before;
    }
    this.lastLevels[0] = lastLeft;
    this.lastLevels[1] = lastRight;
  }

  // The song has no frame left: its last level fades out from output frame i on.
  endSong(left, right, i) {
    if (i > 0 && this.songGain === 1 && this.tailGain === 0) {
      this.lastLevels[0] = left[i - 1];
      this.lastLevels[1] = right[i - 1];
    }
    this.ended = true;
    this.holdTail();
    this.writeTail(left, right, i);
    this.port.postMessage({type: 'ended', id: this.id, cut: this.cut, frames: this.playedFrames});
  }

  // Frame i of the song at its share, with the tail that fades out.
  fade(left, right, i) {
    this.songGain = Math.min(1, this.songGain + this.fadeStep);
    this.tailGain = Math.max(0, this.tailGain - this.fadeStep);
    left[i] = left[i] * this.songGain + this.tail[0] * this.tailGain;
    right[i] = right[i] * this.songGain + this.tail[1] * this.tailGain;
  }

  // The fading tail alone, from frame `from` on.
  writeTail(left, right, from) {
    if (this.tailGain === 0) {
      left.fill(0, from);
      right.fill(0, from);
      return;
    }
    for (let i = from; i < left.length; ++i) {
      this.tailGain = Math.max(0, this.tailGain - this.fadeStep);
      left[i] = this.tail[0] * this.tailGain;
      right[i] = this.tail[1] * this.tailGain;
    }
  }
}

registerProcessor('kelmar-player', KelmarPlayer);
