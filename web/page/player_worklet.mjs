// The audio thread's player: one engine instance per song, 576-frame blocks pulled into the
// 128-frame quanta of the audio graph. It never waits for the page. Its steady state makes no
// object: each block is copied into the same array, with the register values of its last
// player call. The channel view gets the latest block in a view buffer that the page lends and
// hands back once it has drawn it, so there is one message each way per frame the page draws,
// not one per block, and none while the page is busy. When the context does not run at
// 44100 Hz, the frames are resampled here (linear interpolation).
import './worklet_scope.mjs';  // first: what the engine's loader expects of its scope
import {MAX_BLOCK_BYTES, newEngine, REGISTER_BYTES, SAMPLE_RATE} from './engine.mjs';

class KelmarPlayer extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.wasm = options.processorOptions.wasm;
    this.testHook = options.processorOptions.testHook === true;
    this.step = SAMPLE_RATE / sampleRate;  // song frames per output frame
    this.engine = null;
    this.blocksRendered = 0;
    this.loadToken = 0;
    this.paused = false;
    this.blockBytes = new Uint8Array(MAX_BLOCK_BYTES);
    this.block = new Int16Array(this.blockBytes.buffer);
    this.registers = new Uint8Array(REGISTER_BYTES);
    this.blockStartFrame = 0;
    this.blockPositionMs = 0;
    this.viewBytes = null;  // the page's view buffer while it is here
    this.viewMessage = {type: 'view', bytes: null, frame: 0, positionMs: 0, sampleCount: 0, chips: 1};
    this.viewTransfer = [null];
    this.resetSong(0);
    this.port.onmessage = (event) => this.onMessage(event.data);
  }

  resetSong(positionMs) {
    this.blockFrames = 0;
    this.blockShown = true;  // nothing the page has not seen
    this.cursor = 0;  // fractional frame index into the current block
    this.positionMs = positionMs;  // where the frames counted below start
    this.playedFrames = 0;
    this.ended = false;
    this.collected = [];
  }

  // After a seek: where it went and how many blocks the instance had rendered before it, so
  // that a test can repeat the same calls on an instance of its own.
  markSeek(targetMs) {
    const blocksBefore = this.blocksRendered;
    this.resetSong(this.engine.seekMs(targetMs));
    this.seekTargetMs = targetMs;
    this.blocksBeforeSeek = blocksBefore;
  }

  async load(message) {
    const token = ++this.loadToken;
    if (this.engine) this.engine.close();
    this.engine = null;
    const engine = await newEngine(this.wasm);  // a fresh instance for every song
    if (token !== this.loadToken) return;  // another song was asked for meanwhile
    const result = engine.open(message.name, new Uint8Array(message.bytes));
    if (result !== 0) {
      this.port.postMessage({type: 'failed', id: message.id, result});
      return;
    }
    this.info = engine.info();
    this.engine = engine;
    this.resetSong(0);
    this.paused = false;
    this.blocksRendered = 0;
    this.seekTargetMs = -1;
    this.blocksBeforeSeek = 0;
    if (message.startMs > 0) this.markSeek(message.startMs);
    this.port.postMessage({type: 'loaded', id: message.id, info: this.info,
                           positionMs: this.positionMs});
  }

  onMessage(message) {
    switch (message.type) {
      case 'load':
        this.load(message).catch((error) =>
          this.port.postMessage({type: 'error', message: `cannot start ${message.name}: ${error}`}));
        break;
      case 'pause':
        this.paused = message.paused;
        break;
      case 'stop':
        ++this.loadToken;
        if (this.engine) this.engine.close();
        this.engine = null;
        this.resetSong(0);
        break;
      case 'seek':
        if (this.engine) {
          this.markSeek(message.ms);
          this.port.postMessage({type: 'seeked', positionMs: this.positionMs});
        }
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
    this.port.postMessage({type: 'collected', positionMs: this.positionMs, bytes,
                           seekTargetMs: this.seekTargetMs, blocksBeforeSeek: this.blocksBeforeSeek},
                          [bytes.buffer]);
  }

  // The latest block into the page's view buffer, when the page has lent it and has not seen
  // that block yet: samples first, then its register bytes at MAX_BLOCK_BYTES.
  sendView() {
    if (this.viewBytes === null || this.blockShown) return;
    const view = this.viewMessage;
    view.bytes = this.viewBytes;
    view.bytes.set(this.blockBytes);
    view.bytes.set(this.registers, MAX_BLOCK_BYTES);
    view.frame = this.blockStartFrame;
    view.positionMs = this.blockPositionMs;
    view.sampleCount = this.blockFrames * this.info.chips;
    view.chips = this.info.chips;
    this.viewTransfer[0] = view.bytes.buffer;
    this.port.postMessage(view, this.viewTransfer);
    view.bytes = null;
    this.viewTransfer[0] = null;
    this.viewBytes = null;
    this.blockShown = true;
  }

  // Moves on to the next block; false at the end of the song.
  nextBlock() {
    const bytes = this.engine.nextBlockInto(this.blockBytes);
    if (bytes === 0) return false;
    ++this.blocksRendered;
    this.blockFrames = bytes / (2 * this.info.chips);
    this.engine.registersInto(this.registers);
    if (this.testHook) this.collected.push(this.blockBytes.slice(0, bytes));  // only when asked for
    this.blockStartFrame = this.playedFrames;  // counted from positionMs
    this.blockPositionMs = this.positionMs + (this.playedFrames * 1000) / SAMPLE_RATE;
    this.blockShown = false;
    this.sendView();
    return true;
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    if (!this.engine || this.paused || this.ended) {
      left.fill(0);
      right.fill(0);
      return true;
    }
    const chips = this.info.chips;
    for (let i = 0; i < left.length; ++i) {
      while (this.cursor >= this.blockFrames) {
        this.cursor -= this.blockFrames;
        if (!this.nextBlock()) {
          this.ended = true;
          left.fill(0, i);
          right.fill(0, i);
          this.port.postMessage({type: 'ended'});
          return true;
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
        (k === 0 ? left : right)[i] = value / 32768;
      }
      if (chips === 1) right[i] = left[i];
      const before = Math.floor(this.cursor);
      this.cursor += this.step;
      this.playedFrames += Math.floor(this.cursor) - before;
    }
    return true;
  }
}

registerProcessor('kelmar-player', KelmarPlayer);
