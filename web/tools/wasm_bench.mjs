// The WebAssembly engine's speed in Node beside the native engine's, in the same run: whole
// songs rendered from their start (the load and its length dry run not timed), as x real time.
// The native figure is build/bench/song_bench's, on the library's songs. The two take turns,
// a run of every song each per round, and each side's best run of a song counts, so that a
// change of the machine's load during the run weighs on both alike. The songs all play in the
// one instance of the module, each a song of its own, as in the page.
// Usage: node wasm_bench.mjs SITE_DIR SONG_BENCH [--runs N] SONG...
import {spawnSync} from 'node:child_process';
import {readFileSync} from 'node:fs';
import {basename} from 'node:path';
import {loadEngine} from './load_engine.mjs';

const GOAL = 0.9;
const FLOOR = 0.5;

const args = process.argv.slice(2);
const [siteDir, songBench] = args;
let runs = 5;
const songs = [];
for (let i = 2; i < args.length; ++i) {
  if (args[i] === '--runs') runs = Math.max(1, Number(args[++i]));
  else songs.push(args[i]);
}
const k = await loadEngine(siteDir);

// One native run of every song: its seconds of sound and of rendering, by name.
function nativeRound() {
  const run = spawnSync(songBench, ['--runs', '1', ...songs], {encoding: 'utf8'});
  if (run.status !== 0) throw new Error(`song_bench failed: ${run.stderr}`);
  const figures = new Map();
  for (const song of songs) {
    const line = run.stdout.split('\n').find((l) => l.startsWith(`${basename(song)} `));
    if (!line) throw new Error(`song_bench printed nothing for ${song}`);
    const [, sound, ms] = line.trim().split(/\s+/).map(Number);
    figures.set(song, {sound, seconds: ms / 1000});
  }
  return figures;
}

const engine = await k.newEngine(k.wasm);
function wasmRun(song, bytes) {
  if (engine.open(basename(song), bytes) !== 0) throw new Error(`cannot open ${song}`);
  const chips = engine.info().chips;
  const start = process.hrtime.bigint();
  let rendered = 0;
  for (let block; (block = engine.nextBlock()).length > 0;) rendered += block.length;
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  return {sound: rendered / (2 * chips * 44100), seconds};
}

const best = new Map(songs.map((song) => [song, {
  bytes: readFileSync(song), wasm: Infinity, native: Infinity, sound: 0, nativeSound: 0,
}]));
for (let round = 0; round < runs; ++round) {
  for (const [song, figure] of nativeRound()) {
    const b = best.get(song);
    b.native = Math.min(b.native, figure.seconds);
    b.nativeSound = figure.sound;
  }
  for (const song of songs) {
    const b = best.get(song);
    const run = wasmRun(song, b.bytes);
    b.wasm = Math.min(b.wasm, run.seconds);
    b.sound = run.sound;
  }
}
engine.close();

console.log(`${'song'.padEnd(28)} ${'sound s'.padStart(8)} ${'wasm ms'.padStart(9)} ` +
            `${'native ms'.padStart(10)} ${'wasm x rt'.padStart(10)} ${'native x rt'.padStart(12)} ` +
            `${'wasm/native'.padStart(12)}`);
const row = (name, sound, wasm, native) => {
  const ratio = native / wasm;
  console.log(`${name.padEnd(28)} ${sound.toFixed(2).padStart(8)} ${(wasm * 1000).toFixed(2).padStart(9)} ` +
              `${(native * 1000).toFixed(2).padStart(10)} ${(sound / wasm).toFixed(0).padStart(10)} ` +
              `${(sound / native).toFixed(0).padStart(12)} ${ratio.toFixed(2).padStart(12)}`);
  return ratio;
};
let totalSound = 0;
let totalWasm = 0;
let totalNative = 0;
for (const song of songs) {
  const b = best.get(song);
  if (Math.abs(b.sound - b.nativeSound) > 0.01) {
    throw new Error(`${song}: ${b.sound} s of sound here, ${b.nativeSound} s natively`);
  }
  row(basename(song), b.sound, b.wasm, b.native);
  totalSound += b.sound;
  totalWasm += b.wasm;
  totalNative += b.native;
}
const ratio = row('all songs', totalSound, totalWasm, totalNative);
const verdict = ratio >= GOAL ? 'at the goal' : ratio >= FLOOR ? 'below the goal' : 'BELOW THE FLOOR';
console.log(`the WebAssembly engine runs at ${ratio.toFixed(2)} of the native speed: ${verdict} ` +
            `(goal ${GOAL}, floor ${FLOOR}; best of ${runs} turns each)`);
