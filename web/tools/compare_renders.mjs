// The WebAssembly engine against plain `kelmar render`: every golden song from its start and
// three seconds after a seek to 2500 ms, and the given demo songs whole, byte for byte. All
// the songs play one after another in the one instance of the module, each a song of its own
// with a fresh generator, as each render is a song of its own in a process of its own.
// Usage: node compare_renders.mjs WEB_DIR KELMAR WORK_DIR GOLDEN_DIR DEMO_SONG...
import {spawnSync} from 'node:child_process';
import {mkdirSync, readdirSync, readFileSync, writeFileSync} from 'node:fs';
import {basename, join} from 'node:path';
import {loadEngine} from './load_engine.mjs';

const [webDir, kelmar, workDir, goldenDir, ...demoSongs] = process.argv.slice(2);
const k = await loadEngine(webDir);
mkdirSync(workDir, {recursive: true});

function kelmarRender(song, out, extra) {
  const run = spawnSync(kelmar, ['render', song, '-o', out, '--no-progress', ...extra],
                        {encoding: 'utf8'});
  if (run.status !== 0) throw new Error(`kelmar render ${song} failed: ${run.stderr}`);
  // The data chunk alone: kelmar's files also carry tags (title, software) in chunks of their
  // own, which are no part of the sound.
  return k.wavData(readFileSync(out));
}

const instances = new Set();
async function wasmRender(song, options) {
  const engine = await k.newEngine(k.wasm);
  instances.add(engine.instance);
  const result = engine.open(basename(song), readFileSync(song));
  if (result !== 0) throw new Error(`${song}: ${k.OPEN_ERRORS[result]}`);
  const {pcm, chips} = k.renderOpenSong(engine, options);
  engine.close();
  return {pcm, chips};
}

function firstDifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; ++i) if (a[i] !== b[i]) return i;
  return a.length === b.length ? -1 : n;
}

const cases = [];
for (const name of readdirSync(goldenDir).sort()) {
  if (!/\.(tmc|tm8|mpt)$/.test(name)) continue;
  const song = join(goldenDir, name);
  cases.push({song, label: `${name} from the start`, out: `${name}.wav`, extra: [], options: {}});
  cases.push({song, label: `${name} after a seek to 2500 ms`, out: `${name}.seek2500.wav`,
              extra: ['--start', '2.5', '--max-seconds', '3'],
              options: {seekMs: 2500, maxFrames: 3 * 44100}});
}
for (const song of demoSongs) {
  cases.push({song, label: `${basename(song)} whole`, out: `${basename(song)}.wav`, extra: [],
              options: {}});
}

let failures = 0;
for (const c of cases) {
  const expected = kelmarRender(c.song, join(workDir, `kelmar.${c.out}`), c.extra);
  const {pcm: actual, chips} = await wasmRender(c.song, c.options);
  const at = firstDifference(expected, actual);
  if (at < 0) {
    console.log(`ok   ${c.label}: ${actual.length} bytes of PCM equal`);
  } else {
    ++failures;
    writeFileSync(join(workDir, `wasm.${c.out}`), k.wavFile(actual, chips));
    console.log(`FAIL ${c.label}: the WebAssembly PCM (${actual.length} bytes) differs from ` +
                `kelmar render's (${expected.length} bytes) at byte ${at}`);
  }
}
if (instances.size !== 1) {
  ++failures;
  console.log(`FAIL the songs played in ${instances.size} instances of the module, not in one`);
}
if (failures > 0) {
  console.log(`${failures} of ${cases.length} comparisons FAILED`);
  process.exit(1);
}
console.log(`all ${cases.length} WebAssembly renders, in one instance, equal kelmar render, PCM byte for byte`);
