// The WebAssembly engine's speed in Node beside the native engine's, in the same run: whole
// songs rendered in-process from their start, the best of a few runs each (the load and its
// length dry run not timed), as x real time. The native figure is build/bench/song_bench's.
// Usage: node wasm_bench.mjs SITE_DIR SONG_BENCH [--runs N] SONG...
import {spawnSync} from 'node:child_process';
import {readFileSync} from 'node:fs';
import {basename} from 'node:path';
import {loadEngine} from './load_engine.mjs';

const args = process.argv.slice(2);
const [siteDir, songBench] = args;
let runs = 5;
const songs = [];
for (let i = 2; i < args.length; ++i) {
  if (args[i] === '--runs') runs = Math.max(1, Number(args[++i]));
  else songs.push(args[i]);
}
const k = await loadEngine(siteDir);

const native = spawnSync(songBench, ['--runs', String(runs), ...songs], {encoding: 'utf8'});
if (native.status !== 0) throw new Error(`song_bench failed: ${native.stderr}`);
const nativeFigure = (name) => {
  const line = native.stdout.split('\n').find((l) => l.startsWith(`${name} `));
  return line ? Number(line.trim().split(/\s+/).pop()) : NaN;
};

console.log(`${'song'.padEnd(28)} ${'sound s'.padStart(8)} ${'wasm ms'.padStart(9)} ` +
            `${'wasm x rt'.padStart(10)} ${'native x rt'.padStart(12)} ${'wasm/native'.padStart(12)}`);
const engine = await k.newEngine(k.wasm);
let totalSound = 0;
let totalTime = 0;
const row = (name, sound, seconds, nativeX) => {
  const x = sound / seconds;
  console.log(`${name.padEnd(28)} ${sound.toFixed(2).padStart(8)} ${(seconds * 1000).toFixed(2).padStart(9)} ` +
              `${x.toFixed(0).padStart(10)} ${nativeX.toFixed(0).padStart(12)} ${(x / nativeX).toFixed(2).padStart(12)}`);
  return x / nativeX;
};
for (const song of songs) {
  const bytes = readFileSync(song);
  let best = Infinity;
  let sound = 0;
  for (let run = 0; run < runs; ++run) {
    if (engine.open(basename(song), bytes) !== 0) throw new Error(`cannot open ${song}`);
    const chips = engine.info().chips;
    const start = process.hrtime.bigint();
    let rendered = 0;
    for (let block; (block = engine.nextBlock()).length > 0;) rendered += block.length;
    best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e9);
    sound = rendered / (2 * chips * 44100);
  }
  totalSound += sound;
  totalTime += best;
  row(basename(song), sound, best, nativeFigure(basename(song)));
}
engine.close();
const ratio = row('all songs', totalSound, totalTime, nativeFigure('all songs'));
console.log(ratio >= 0.5 ? `the WebAssembly engine runs at ${ratio.toFixed(2)} of the native speed (floor 0.5)`
                         : `BELOW THE FLOOR: the WebAssembly engine runs at ${ratio.toFixed(2)} of the native speed (floor 0.5)`);
