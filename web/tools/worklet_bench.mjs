// The audio worklet's own cost, in Node, for several built folders in one run (today's page
// beside an earlier one): each folder's player_worklet.mjs plays the same song from 0:30 into
// 128-frame quanta as the audio thread would call it, the best of a few runs of 20 s of sound,
// as microseconds of CPU per second of sound. The engine's share is the same in each; what
// differs is the worklet's own work around it.
// Usage: node worklet_bench.mjs [--runs N] NAME=SITE_DIR... SONG
import {readFileSync} from 'node:fs';
import {basename, join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';
import {parseArguments} from '../tests/browser_kit.mjs';

const {options, positional} = parseArguments(process.argv.slice(2));
const runs = Number(options.runs || 5);
const song = resolve(positional.pop());
const bytes = readFileSync(song);  // a Buffer: copied into an ArrayBuffer of its own for each load
const SECONDS = 20;

// What the audio worklet's scope gives a processor.
let registered = null;
globalThis.sampleRate = 44100;
globalThis.currentTime = 0;
globalThis.AudioWorkletProcessor = class {
  constructor() {
    this.port = {postMessage() {}, onmessage: null};
  }
};
globalThis.registerProcessor = (name, processor) => (registered = processor);

console.log(`${'page'.padEnd(16)} ${'us per s of sound'.padStart(18)}`);
for (const argument of positional) {
  const [name, dir] = argument.split('=');
  const site = resolve(dir);
  registered = null;
  // Each folder's modules under an address of their own, so that none is shared.
  await import(`${pathToFileURL(join(site, 'player_worklet.mjs')).href}?${name}`);
  const {compileEngine} = await import(`${pathToFileURL(join(site, 'engine.mjs')).href}?${name}`);
  const wasm = compileEngine(readFileSync(join(site, 'kelmar_engine.wasm')));
  let best = Infinity;
  for (let run = 0; run < runs; ++run) {
    const player = new registered({processorOptions: {wasm, testHook: false}});
    await player.load({type: 'load', id: 1, name: basename(song), bytes: new Uint8Array(bytes).buffer, startMs: 30000});
    if (!player.engine) throw new Error(`${name}: the worklet did not open ${song}`);
    const outputs = [[new Float32Array(128), new Float32Array(128)]];
    const quanta = Math.floor((SECONDS * 44100) / 128);
    const start = process.cpuUsage();
    for (let q = 0; q < quanta; ++q) player.process([], outputs);
    const used = process.cpuUsage(start);
    best = Math.min(best, (used.user + used.system) / SECONDS);
  }
  console.log(`${name.padEnd(16)} ${best.toFixed(0).padStart(18)}`);
}
