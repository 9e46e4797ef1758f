// The audio graph: the worklet, a high-pass that takes away the chip's resting offset (silence
// is the lowest sample value), then the volume. Made once: a second play while the first is
// still waiting for the worklet's module gets the same graph, never a second one; a graph that
// could not be made is tried again at the next play.
import {SAMPLE_RATE} from './engine.mjs';

export class AudioGraph {
  // options: {wasmModule, testHook, rate, volume, onMessage(message), onNotice(text)}
  constructor(options) {
    this.options = options;
    this.starting = null;
    this.graph = null;  // {context, node, gain}
  }

  ensure() {
    if (!this.starting) {
      this.starting = this.start().catch((error) => {
        this.starting = null;
        throw error;
      });
    }
    return this.starting;
  }

  async start() {
    const {wasmModule, testHook, rate} = this.options;
    let context;
    try {
      context = new AudioContext({sampleRate: rate, latencyHint: 'playback'});
    } catch {
      context = new AudioContext({latencyHint: 'playback'});
    }
    if (context.sampleRate !== SAMPLE_RATE) {
      this.options.onNotice(`The audio device runs at ${context.sampleRate} Hz: the page resamples the ` +
                            `songs' ${SAMPLE_RATE} Hz.`);
    }
    try {
      await context.audioWorklet.addModule('player_worklet.mjs');
    } catch (error) {
      context.close();
      throw new Error(`the audio player could not be loaded (${error.message || error})`);
    }
    const node = new AudioWorkletNode(context, 'kelmar-player', {
      numberOfInputs: 0,
      numberOfOutputs: 1,
      outputChannelCount: [2],
      processorOptions: {wasm: wasmModule, testHook},
    });
    const highPass = new BiquadFilterNode(context, {type: 'highpass', frequency: 8, Q: 0.5});
    const gain = new GainNode(context, {gain: this.options.volume()});
    node.connect(highPass).connect(gain).connect(context.destination);
    node.port.onmessage = (event) => this.options.onMessage(event.data);
    node.onprocessorerror = () => this.options.onNotice('The audio player stopped on an error: reload the page to play again.');
    this.graph = {context, node, gain};
    return this.graph;
  }

  post(message, transfer) {
    if (this.graph) this.graph.node.port.postMessage(message, transfer || []);
  }

  setVolume(value) {
    if (this.graph) this.graph.gain.gain.value = value;
  }
}
