// The audio worklet in Node, called as the audio thread calls it: every golden and malformed
// song, and an endless one, played through player_worklet.mjs to its end, where the frames it
// played must be the whole song as `kelmar render` writes it (the song's end, or its length
// for a song that has not ended a second past it, with the same "cut" verdict), at 44100 Hz
// and, resampled, at 48000 Hz. Songs longer than two minutes start 3 s before their length.
// Usage: node worklet_test.mjs SITE_DIR DIR_OR_SONG...
import {readdirSync, readFileSync, statSync} from 'node:fs';
import {basename, join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';
import {Checks, nodeEngine, sameBytes, workletProcessor} from './browser_kit.mjs';
import {endlessMpt} from './song_fixtures.mjs';

const [siteArgument, ...sources] = process.argv.slice(2);
const siteDir = resolve(siteArgument);
const k = await nodeEngine(siteDir);
const {cutFrames, END_GRACE_FRAMES} = await import(pathToFileURL(join(siteDir, 'song_end.mjs')).href);
const checks = new Checks();

const {Processor, setRate} = await workletProcessor(siteDir);

const songs = [{name: 'endless.mpt', bytes: endlessMpt()}];
for (const source of sources) {
  const paths = statSync(source).isDirectory() ? readdirSync(source).sort().map((n) => join(source, n)) : [source];
  for (const path of paths.filter((p) => /\.(tmc|tm8|mpt)$/.test(p))) {
    songs.push({name: basename(path), bytes: new Uint8Array(readFileSync(path))});
  }
}

// The frames from startMs as kelmar renders them: {pcm, cut}, or null for a song that cannot open.
async function expected(song, startMs) {
  const engine = await k.newEngine(k.wasm);
  if (engine.open(song.name, song.bytes) !== 0) return null;
  const info = engine.info();
  const at = startMs > 0 ? engine.seekMs(startMs) : 0;
  const cut = cutFrames(info.lengthMs, at);
  const {pcm, chips} = k.renderOpenSong(engine, {maxFrames: cut + END_GRACE_FRAMES});
  engine.close();
  if (pcm.length < (cut + END_GRACE_FRAMES) * 2 * chips) return {pcm, cut: false};
  return {pcm: pcm.slice(0, cut * 2 * chips), cut: true};
}

let compared = 0;
let refused = 0;
for (const rate of [44100, 48000]) {
  setRate(rate);
  for (const song of songs) {
    if (rate !== 44100 && !['endless.mpt', 'mpt_1002_tones.mpt', 'tmc_1001_full.tmc'].includes(song.name)) continue;
    const probe = await k.newEngine(k.wasm);
    const opened = probe.open(song.name, song.bytes, true) === 0;
    const lengthMs = opened ? probe.info().lengthMs : 0;
    probe.close();
    const startMs = lengthMs > 120000 ? Math.floor(lengthMs / 1000) * 1000 - 3000 : 0;
    const want = await expected(song, startMs);
    const player = new Processor({processorOptions: {wasm: k.wasm, testHook: true}});
    await player.load({type: 'load', id: 7, name: song.name, bytes: song.bytes.slice().buffer, startMs});
    const label = `${song.name} at ${rate} Hz${startMs ? ` from ${startMs / 1000} s` : ''}`;
    if (want === null || !opened) {
      checks.check(want === null && player.messages.some((m) => m.type === 'failed' && m.id === 7), `${label}: refused`);
      ++refused;
      continue;
    }
    const outputs = [[new Float32Array(128), new Float32Array(128)]];
    const limit = Math.ceil((((lengthMs - startMs) / 1000 + 3) * rate) / 128);
    let ended = null;
    for (let q = 0; q < limit && !ended; ++q) {
      player.process([], outputs);
      ended = player.messages.find((m) => m.type === 'ended');
    }
    if (!checks.check(ended && ended.id === 7, `${label}: ends${ended ? (ended.cut ? ', cut at its length' : ' by itself') : ' (never)'}`)) continue;
    player.sendCollected();
    const played = player.messages.find((m) => m.type === 'collected').bytes;
    const ok = ended.cut === want.cut && sameBytes(played, want.pcm) &&
               ended.frames === want.pcm.length / (2 * player.info.chips);
    if (!ok || rate !== 44100) checks.check(ok, `${label}: ${played.length} bytes played, ${want.pcm.length} to its end`);
    ++compared;
  }
}
checks.check(compared > 0, `the worklet played ${compared} songs to their end as kelmar renders them, and refused ${refused}`);
checks.finish('worklet test');
