// The audio thread's player: one engine instance per song, 576-frame blocks pulled into the
// 128-frame quanta of the audio graph. It never waits for the page: every block's register
// values and samples go out by message for the channel view, and the page reads them at the
// display's rate. When the context does not run at 44100 Hz, the frames are resampled here
// (linear interpolation).
import './worklet_scope.mjs';  // first: what the engine's loader expects of its scope
import {newEngine, SAMPLE_RATE} from './engine.mjs';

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
    this.resetSong(0);
    this.port.onmessage = (event) => this.onMessage(event.data);
  }

  resetSong(positionMs) {
    this.block = new Int16Array(0);
    this.blockFrames = 0;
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
      const part = new Uint8Array(block.buffer, 0, Math.min(block.byteLength, total - used));
      bytes.set(part, used);
      used += part.length;
      if (used >= total) break;
    }
    this.port.postMessage({type: 'collected', positionMs: this.positionMs, bytes,
                           seekTargetMs: this.seekTargetMs, blocksBeforeSeek: this.blocksBeforeSeek},
                          [bytes.buffer]);
  }

  // Moves on to the next block; false at the end of the song.
  nextBlock() {
    const chips = this.info.chips;
    const bytes = this.engine.nextBlock();
    if (bytes.length === 0) return false;
    ++this.blocksRendered;
    this.block = new Int16Array(bytes.slice().buffer);
    this.blockFrames = this.block.length / chips;
    if (this.testHook) this.collected.push(this.block);
    this.port.postMessage({
      type: 'block',
      frame: this.playedFrames,  // of the block's start, counted from positionMs
      positionMs: this.positionMs + (this.playedFrames * 1000) / SAMPLE_RATE,
      registers: this.engine.registers(),
      samples: this.block,
      chips,
    });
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
