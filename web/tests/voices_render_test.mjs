// The voices in the WebAssembly engine, in Node, against kelmar render --stems:
// - every golden song, the demo songs and an endless one, with every voice heard and with some
//   muted: the page's whole render with the voices (what "Save stems" writes) gives what is
//   heard and each voice alone equal to the reference stems (stems_kit.mjs) byte for byte,
//   every voice as many frames as the mix, cut where kelmar render cuts;
// - the voices' names as the library gives them, and the voices heard limited to the song's;
// - the audio worklet: a load that asks for some voices makes its engine hear those, a change
//   while it plays reaches the engine at the next block it renders, and the frames it plays
//   equal a render of the song with the same voices from the same blocks on.
// Usage: node voices_render_test.mjs SITE_DIR KELMAR WORK_DIR DIR_OR_SONG...
import {mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync} from 'node:fs';
import {basename, join, resolve} from 'node:path';
import {Checks, nodeEngine, sameBytes, workletProcessor} from './browser_kit.mjs';
import {endlessMpt} from './song_fixtures.mjs';
import {referenceStems} from './stems_kit.mjs';

const [siteArgument, stemsTool, workArgument, ...sources] = process.argv.slice(2);
const siteDir = resolve(siteArgument);
const work = resolve(workArgument);
const k = await nodeEngine(siteDir);
const checks = new Checks();
rmSync(work, {recursive: true, force: true});
mkdirSync(work, {recursive: true});

const endless = join(work, 'endless.mpt');
writeFileSync(endless, endlessMpt());
const songs = [endless];
for (const source of sources) {
  const paths = statSync(source).isDirectory() ? readdirSync(source).sort().map((n) => join(source, n)) : [source];
  songs.push(...paths.filter((p) => /\.(tmc|tm8|mpt)$/.test(p)));
}

// Some voices muted on each chip, and all of them heard.
const MASKS = {8: [0xff, 0b10100110], 4: [0x0f, 0b0110]};

async function openSong(path) {
  const engine = await k.newEngine(k.wasm);
  const result = engine.open(basename(path), readFileSync(path));
  if (result !== 0) throw new Error(`${path}: ${k.OPEN_ERRORS[result]}`);
  return engine;
}

// Whether any voice alone of the songs rendered moves off one level: until the library renders
// each voice, the voices' buffers stay as they were and every check of them is a check of nothing.
let voicesMove = false;
const moves = (pcm) => {
  const samples = new Int16Array(pcm.buffer, pcm.byteOffset, pcm.length / 2);
  return samples.some((s) => s !== samples[0]);
};

let compared = 0;
for (const song of songs) {
  const probe = await openSong(song);
  const {voices: count} = probe.info();
  const names = probe.voiceNames();
  const expectedNames = count === 8 ? ['L1', 'L2', 'L3', 'L4', 'R1', 'R2', 'R3', 'R4'] : ['1', '2', '3', '4'];
  const allHeard = probe.setVoices(0xffffffff);
  probe.close();
  if (song === songs[0] || song.endsWith('tmc_1001_full.tmc')) {
    checks.check(names.join(' ') === expectedNames.join(' ') && allHeard === (1 << count) - 1,
                 `${basename(song)}: voices ${names.join(' ')}, all heard 0x${allHeard.toString(16)}`);
  }
  for (const heard of MASKS[count]) {
    const label = `${basename(song)} with voices 0x${heard.toString(16)}`;
    const engine = await openSong(song);
    const heardNow = engine.setVoices(heard);
    const page = k.renderWholeSong(engine, {withVoices: true});
    engine.close();
    const reference = referenceStems(stemsTool, song, join(work, `${basename(song)}.${heard}`), heard, names);
    const frames = page.pcm.length / (2 * page.chips);
    const problems = [];
    if (heardNow !== heard) problems.push(`the engine hears 0x${heardNow.toString(16)}`);
    if (!sameBytes(page.pcm, reference.mix)) problems.push(`the mix (${frames} frames) differs from the reference's (${reference.mix.length / (2 * page.chips)})`);
    names.forEach((name, v) => {
      if (page.voices[v].length !== 2 * frames) problems.push(`${name} has ${page.voices[v].length / 2} frames`);
      else if (!sameBytes(page.voices[v], reference.voices[name])) problems.push(`${name} differs`);
      if (moves(page.voices[v])) voicesMove = true;
    });
    checks.check(problems.length === 0, `${label}: ${problems.length ? problems.join('; ') : `the mix and ${count} voices of ${frames} frames equal the library's${page.cut ? ', cut at its length' : ''}`}`);
    ++compared;
  }
}
console.log(voicesMove ? 'the library renders each voice alone'
                       : 'note: every voice alone stays at one level: the library does not render the voices yet');

// The worklet: voices asked for with the load, then others after some blocks.
const {Processor} = await workletProcessor(siteDir);
const songPath = songs.find((p) => p.endsWith('tmc_1001_full.tmc')) || songs[songs.length - 1];
const bytes = new Uint8Array(readFileSync(songPath));
const player = new Processor({processorOptions: {wasm: k.wasm, testHook: true}});
const first = 0b11110000;
const second = 0b00001101;
await player.load({type: 'load', id: 3, name: basename(songPath), bytes: bytes.slice().buffer, startMs: 0, heard: first});
const outputs = [[new Float32Array(128), new Float32Array(128)]];
for (let q = 0; q < 200; ++q) player.process([], outputs);
const blocksBefore = player.blocksRendered;
player.onMessage({type: 'voices', id: 2, heard: 0});  // for a load before this one: left alone
player.onMessage({type: 'voices', id: 3, heard: second});
for (let q = 0; q < 300; ++q) player.process([], outputs);
player.sendCollected();
const replies = player.messages.filter((m) => m.type === 'voices').map((m) => `${m.id}:0x${m.heard.toString(16)}`);
checks.check(replies.join(' ') === `3:0x${first.toString(16)} 3:0x${second.toString(16)}`,
             `the worklet's engine hears the voices of the load, then the change: ${replies.join(' ')}`);
const played = player.messages.find((m) => m.type === 'collected').bytes;
const engine = await openSong(songPath);
engine.setVoices(first);
const expected = [];
for (let b = 0; b < blocksBefore; ++b) expected.push(engine.nextBlock().slice());
engine.setVoices(second);
const rest = k.renderOpenSong(engine, {maxFrames: played.length / 4});
engine.close();
const whole = new Uint8Array(played.length);
let at = 0;
for (const part of [...expected, rest.pcm]) {
  whole.set(part.subarray(0, Math.min(part.length, whole.length - at)), at);
  at += Math.min(part.length, whole.length - at);
}
checks.check(played.length > blocksBefore * 576 * 4 && sameBytes(played, whole),
             `the worklet's ${played.length / 4} frames equal the song with voices 0x${first.toString(16)}, then from block ${blocksBefore} 0x${second.toString(16)}`);

checks.check(compared > 0, `${compared} renders with voices compared with the library's`);
checks.finish('voices render test');
