// Many songs at once in the one instance of the module, as a realm of the page holds them (the
// playing song, the playlist's probes, a render): every golden song twice at the same time, from
// its start and after the seek to 2500 ms, rendered a block each in turn, with the malformed
// files playing and the probes opening between them. Each render equals its golden output byte
// for byte, so no song's generator, emulator or player touches another's. Midway, a file past
// the largest song and the songs opened since grow the instance's memory, so that the songs'
// views of their blocks and registers are made again while they play.
// Usage: node songs_in_one_instance_test.mjs SITE_DIR GOLDEN_DIR HOSTILE_DIR...
import {readdirSync, readFileSync} from 'node:fs';
import {join} from 'node:path';
import {loadEngine} from '../tools/load_engine.mjs';
import {Checks, sameBytes} from './browser_kit.mjs';

const [siteDir, goldenDir, ...hostileDirs] = process.argv.slice(2);
const k = await loadEngine(siteDir);
const checks = new Checks();
const songFiles = (dir) => readdirSync(dir).filter((n) => /\.(tmc|tm8|mpt)$/.test(n)).sort()
  .map((name) => ({name, bytes: new Uint8Array(readFileSync(join(dir, name)))}));

// The golden renders: the first 6 s from the start, 3 s after the seek (see the golden README).
const renders = [];
for (const {name, bytes} of songFiles(goldenDir)) {
  for (const [suffix, seekMs, frames] of [['wav', -1, 6 * 44100], ['seek2500.wav', 2500, 3 * 44100]]) {
    const expected = k.wavData(new Uint8Array(readFileSync(join(goldenDir, `${name}.${suffix}`))));
    renders.push({label: `${name}.${suffix}`, name, bytes, seekMs, frames, expected, engine: null,
                  pcm: [], taken: 0, copies: suffix === 'wav'});
  }
}
const hostile = hostileDirs.flatMap(songFiles);

const engines = [];
async function song() {
  const engine = await k.newEngine(k.wasm);
  engines.push(engine);
  return engine;
}
for (const r of renders) {
  r.engine = await song();
  checks.check(r.engine.open(r.name, r.bytes) === 0, `${r.label}: opened`);
  if (r.seekMs >= 0) r.engine.seekMs(r.seekMs);
}
const instance = engines[0].instance;
const memoryAtStart = instance.HEAPU8.buffer.byteLength;

// A render's next block, through the view (or, for every other render, copied as the worklet
// copies it), with its registers read between blocks as the worklet reads them.
const block = new Uint8Array(k.MAX_BLOCK_BYTES);
const registers = new Uint8Array(k.REGISTER_BYTES);
function step(r) {
  const want = r.frames * 2 * r.engine.info().chips;
  if (r.taken >= want) return false;
  let bytes;
  if (r.copies) {
    const length = r.engine.nextBlockInto(block);
    bytes = block.slice(0, length);
  } else {
    bytes = r.engine.nextBlock().slice();
  }
  r.engine.registersInto(registers);
  if (bytes.length === 0) return false;
  r.pcm.push(bytes.subarray(0, Math.min(bytes.length, want - r.taken)));
  r.taken += bytes.length;
  return true;
}

// What comes between the rounds: a malformed file played a block, a probe of a golden song
// opened with its player alone, and a file past the largest song refused by its size.
const probes = [];
const malformed = [];
let probesEqual = 0;
function between(round) {
  const file = hostile[round % hostile.length];
  const player = malformed[round % malformed.length];
  if (player.open(file.name, file.bytes) === 0) {
    player.nextBlock();
    player.seekMs(1000);
    player.nextBlock();
  }
  if (round === 40) {
    // Past the largest song, and far more than the instance holds at the start.
    const junk = new Uint8Array(16 * 1024 * 1024 + 4096);
    checks.check(probes[0].open('junk.tmc', junk) === 2, 'a file past the largest song: not a song');
  }
  const r = renders[round % renders.length];
  const probe = probes[round % probes.length];
  if (probe.open(r.name, r.bytes, true) === 0) {
    const lengthMs = probe.info().lengthMs;
    if (lengthMs === r.engine.info().lengthMs && probe.nextBlock().length === 0) ++probesEqual;
  }
}
for (let i = 0; i < 4; ++i) probes.push(await song());
for (let i = 0; i < 4; ++i) malformed.push(await song());

let round = 0;
for (let any = true; any; ++round) {
  any = false;
  for (const r of renders) any = step(r) || any;
  between(round);
}

const memoryAtEnd = instance.HEAPU8.buffer.byteLength;
for (const r of renders) {
  const pcm = new Uint8Array(r.pcm.reduce((n, b) => n + b.length, 0));
  let at = 0;
  for (const b of r.pcm) pcm.set(b, at), at += b.length;
  checks.check(sameBytes(pcm, r.expected), `${r.label}: ${pcm.length} bytes equal the golden ` +
               `${r.expected.length}, beside ${renders.length - 1} other renders`);
}
checks.check(engines.every((e) => e.instance === instance),
             `all ${engines.length} songs in one instance of the module`);
checks.check(memoryAtEnd > memoryAtStart,
             `its memory grew while they played, ${memoryAtStart} to ${memoryAtEnd} bytes`);
checks.check(probesEqual === round, `${probesEqual} probes of ${round} opened with the player ` +
             'alone: the length of the song playing, and no block');

// A closed song, and one whose open failed, render nothing and tell nothing.
const closed = renders[0].engine;
closed.close();
checks.check(closed.nextBlock().length === 0 && closed.info().format === '' &&
             closed.seekMs(2000) === 0, 'a closed song: no block, no information');
checks.check(closed.open('song.xyz', renders[0].bytes) === 1 && closed.nextBlock().length === 0,
             'a name of another kind: unrecognised extension, and no block');
checks.finish('songs in one instance');
