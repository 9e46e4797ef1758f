// The voices in the page, in headless Chromium, as a person uses them:
// - a click on a channel strip mutes and unmutes its voice, Alt- or Shift-click solos it and the
//   same again brings every voice back, keys 1-8 (Shift: solo) do the same, the strip's button
//   by Tab and Space too; the strips show it (aria-pressed, "muted") and the worklet's engine
//   hears what the page asked for; another song starts with every voice heard, the same song
//   started again keeps them, and then plays exactly the song with those voices;
// - each strip's oscilloscope draws its voice alone: a wave where the voice's samples in the
//   block shown move, a flat line where they do not; the oscilloscope of what is heard spans
//   its height;
// - "Save as WAV" with voices muted equals the C library's render with those voices, and says
//   which are muted; "Save stems" gives a zip that unzip reads, of NAME.wav (what is heard) and
//   NAME.L1.wav ... NAME.R4.wav (or NAME.1.wav ... NAME.4.wav), mono 16-bit 44100 Hz, each equal
//   to the reference stems (stems_kit.mjs).
// Usage: node voices_test.mjs SITE GOLDEN EXAMPLES OUT --stems-reference KELMAR
import {existsSync, mkdirSync, readFileSync, rmSync} from 'node:fs';
import {basename, join, resolve} from 'node:path';
import {Checks, inPlayer, launchChromium, nodeEngine, parseArguments, sameBytes, sleep,
        startServer} from './browser_kit.mjs';
import {referenceStems, unzipFiles, wavFormat} from './stems_kit.mjs';

const {options, positional} = parseArguments(process.argv.slice(2));
const [siteDir, goldenDir, examplesDir, outDir] = positional.map((p) => resolve(p));
const stemsTool = resolve(options['stems-reference']);
const checks = new Checks();
const check = (ok, what) => checks.check(ok, what);
const k = await nodeEngine(siteDir);
const tmc = join(goldenDir, 'tmc_1001_full.tmc');
const mpt = join(goldenDir, 'mpt_1002_tones.mpt');
const demo = join(examplesDir, 'ember_lane.tmc');
const downloads = join(outDir, 'voices-downloads');
const work = join(outDir, 'voices-reference');
rmSync(downloads, {recursive: true, force: true});
mkdirSync(downloads, {recursive: true});
const TMC_NAMES = ['L1', 'L2', 'L3', 'L4', 'R1', 'R2', 'R3', 'R4'];
const hex = (mask) => `0x${mask.toString(16)}`;

const server = await startServer(siteDir);
const chromium = await launchChromium();
const withPlayer = (settings, body) => inPlayer(chromium.browser, server.url, settings, checks, body);

// What the strips show: {pressed: mask of the strips whose button is pressed, muted: of those
// drawn muted, labels}.
const strips = (p) => p.page.$$eval('#channels .strip', (list) => {
  let pressed = 0;
  let muted = 0;
  const labels = [];
  list.forEach((strip, v) => {
    const button = strip.querySelector('button');
    if (button.getAttribute('aria-pressed') === 'true') pressed |= 1 << v;
    if (strip.classList.contains('muted') && getComputedStyle(strip.querySelector('.muted-tag')).visibility === 'visible') {
      muted |= 1 << v;
    }
    labels.push(button.getAttribute('aria-label'));
  });
  return {count: list.length, pressed, muted, labels};
});

// The page hears `heard`, shows it, and the worklet's engine hears it.
async function hears(p, heard, what) {
  const s = await p.waitFor(checks, `${what}: the worklet hears ${hex(heard)}`,
                            (x) => x.heard === heard && x.workletHeard === heard, 5000);
  if (!s) return false;
  const shown = await strips(p);
  const mutedMask = ((1 << shown.count) - 1) & ~heard;
  return check(shown.pressed === mutedMask && shown.muted === mutedMask,
               `${what}: heard ${hex(heard)}, strips pressed ${hex(shown.pressed)}, shown muted ${hex(shown.muted)}`);
}

const strip = (v) => `#channels .strip:nth-child(${v + 1})`;
async function clickStrip(p, v, modifier = null, part = '') {
  if (modifier) await p.page.keyboard.down(modifier);
  await p.page.click(`${strip(v)}${part ? ` ${part}` : ''}`);
  if (modifier) await p.page.keyboard.up(modifier);
}

async function download(name, action) {
  const path = join(downloads, name);
  rmSync(path, {force: true});
  await action();
  for (let i = 0; i < 300 && !existsSync(path); ++i) await sleep(100);
  await sleep(300);
  return existsSync(path) ? path : null;
}

try {
  console.log('-- mute, solo, keys, and a new song');
  await withPlayer({}, async (p) => {
    await p.upload(tmc, mpt);
    await p.waitFor(checks, 'the TMC song plays', (s) => s.current === 0 && s.loaded && s.positionMs > 300);
    const shown = await strips(p);
    check(shown.count === 8 && shown.labels.join('|') === TMC_NAMES.map((n) => `Mute channel ${n}`).join('|'),
          `8 strips, their buttons ${shown.labels.join(', ')}`);
    await hears(p, 0xff, 'at the start');
    await clickStrip(p, 1);
    await hears(p, 0xfd, 'a click on strip L2 mutes it');
    await clickStrip(p, 1, null, '.note');
    await hears(p, 0xff, 'a click anywhere on it again unmutes it');
    await clickStrip(p, 2, 'Alt');
    await hears(p, 0x04, 'Alt-click on L3 solos it');
    await clickStrip(p, 2, 'Alt');
    await hears(p, 0xff, 'Alt-click on L3 again brings every voice back');
    await clickStrip(p, 5, 'Shift', '.voice-scope');
    await hears(p, 0x20, 'Shift-click on R2 solos it');
    await clickStrip(p, 6, 'Shift');
    await hears(p, 0x40, 'Shift-click on R3 moves the solo');
    await clickStrip(p, 6, 'Shift');
    await hears(p, 0xff, 'Shift-click on R3 again brings every voice back');
    let heard = 0xff;
    for (let v = 0; v < 8; ++v) {
      await p.page.keyboard.press(String(v + 1));
      heard ^= 1 << v;
      await hears(p, heard, `key ${v + 1}`);
    }
    await p.page.keyboard.press('8');
    await hears(p, 0x80, 'key 8 again');
    await p.page.keyboard.down('Shift');
    await p.page.keyboard.press('Digit3');
    await p.page.keyboard.up('Shift');
    await hears(p, 0x04, 'Shift+3 solos L3');
    await p.page.keyboard.down('Shift');
    await p.page.keyboard.press('Digit3');
    await p.page.keyboard.up('Shift');
    await hears(p, 0xff, 'Shift+3 again');
    await p.page.focus('#voice-4');
    await p.page.keyboard.press('Space');
    await hears(p, 0xf7, 'Space on the focused button of L4');
    await p.page.keyboard.press('Enter');
    await hears(p, 0xff, 'Enter on it');
    await p.page.evaluate(() => document.activeElement.blur());

    // The same song started again keeps its voices, and plays exactly with them.
    await p.page.keyboard.press('2');
    await p.page.keyboard.press('5');
    await hears(p, 0xed, 'keys 2 and 5');
    await p.page.click('#playlist li:nth-child(1)');
    await p.waitFor(checks, 'the same song started again plays', (s) => s.current === 0 && s.loaded && s.positionMs > 1500);
    if (await hears(p, 0xed, 'the same song started again')) {
      const got = await p.collected();
      const expected = await k.nodeRender(tmc, {bytes: got.bytes.length, heard: 0xed});
      check(got.bytes.length > 44100 * 4 && sameBytes(got.bytes, expected),
            `and its ${got.bytes.length / 4} frames are the song's with L2 and R1 muted`);
    }
    // Another song: every voice heard.
    await p.page.keyboard.press('n');
    await p.waitFor(checks, 'the MPT song plays', (s) => s.current === 1 && s.loaded);
    const mptStrips = await strips(p);
    check(mptStrips.count === 4, `the MPT song has ${mptStrips.count} strips`);
    await hears(p, 0x0f, 'the next song starts with every voice heard');
    await p.page.keyboard.press('5');
    await p.page.keyboard.press('3');
    await hears(p, 0x0b, 'keys 5 (no such voice) and 3');
    await p.page.click('#playlist li:nth-child(1)');
    await p.waitFor(checks, 'the TMC song again', (s) => s.current === 0 && s.loaded);
    await hears(p, 0xff, 'a song chosen in the list starts with every voice heard');
  });

  console.log('-- the oscilloscopes');
  // Whether the library renders each voice alone: until it does, every voice stays at one level.
  const moving = (samples) => samples.some((s) => s !== samples[0]);
  await withPlayer({}, async (p) => {
    await p.upload(demo);
    await p.waitFor(checks, 'the demo song plays 5 s', (s) => s.loaded && s.positionMs > 5000);
    await p.page.keyboard.press('3');  // a muted voice's strip still draws the voice alone
    await p.page.click('#play');
    await sleep(400);
    const s = await p.state();
    const traces = await p.page.evaluate(() => [...document.querySelectorAll('#scope, #channels canvas')].map((canvas) => {
      const {width, height} = canvas;
      const pixels = canvas.getContext('2d').getImageData(0, 0, width, height).data;
      let top = height;
      let bottom = -1;
      for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
          if (pixels[(y * width + x) * 4 + 3] > 64) {
            top = Math.min(top, y);
            bottom = Math.max(bottom, y);
            break;
          }
        }
      }
      return {height, extent: bottom < 0 ? 0 : bottom - top};
    }));
    // The block shown, rendered in Node with each voice alone.
    const engine = await k.newEngine(k.wasm);
    engine.open(basename(demo), readFileSync(demo));
    for (let b = 0; b < s.blockFrame / 576; ++b) engine.nextBlock(true);
    const mix = engine.nextBlock(true);
    const frames = mix.length / 4;
    const voicesMove = TMC_NAMES.map((_, v) => moving(engine.voiceBlock(v, frames)));
    const mixMoves = moving(new Int16Array(mix.buffer, mix.byteOffset, frames * 2));
    engine.close();
    const [scope, ...voices] = traces;
    check(mixMoves && scope.extent >= scope.height * 0.25,
          `the oscilloscope of what is heard spans ${scope.extent} of its ${scope.height} px`);
    const drawn = voices.map((t, v) => `${TMC_NAMES[v]} ${t.extent} px${voicesMove[v] ? ' (moves)' : ''}`);
    check(voices.every((t, v) => (voicesMove[v] ? t.extent >= t.height * 0.25 : t.extent <= 2)),
          `each strip draws its voice alone: ${drawn.join(', ')}`);
    if (voicesMove.some(Boolean)) check(voicesMove[2], 'the muted L3 moves too');
    else console.log('note: every voice alone stays at one level: the library does not render the voices yet');
  });

  console.log('-- Save as WAV and Save stems, with voices muted');
  for (const [song, names, heard] of [[tmc, TMC_NAMES, 0xed], [mpt, ['1', '2', '3', '4'], 0x0b]]) {
    const name = basename(song);
    const reference = referenceStems(stemsTool, song, join(work, `${name}.${heard}`), heard, names);
    const all = referenceStems(stemsTool, song, join(work, `${name}.all`), (1 << names.length) - 1, names);
    await withPlayer({downloads}, async (p) => {
      await p.upload(song);
      await p.waitFor(checks, `${name} plays`, (s) => s.loaded);
      for (let v = 0; v < names.length; ++v) {
        if (!(heard & (1 << v))) await p.page.keyboard.press(String(v + 1));
      }
      await hears(p, heard, `${name} with keys`);
      const muted = names.filter((_, v) => !(heard & (1 << v)));
      const mutedText = `${muted.length === 1 ? 'channel' : 'channels'} ${muted.join(' and ')} muted`;
      const wavPath = await download(`${name}.wav`, () => p.page.click('#save'));
      const wavStatus = await p.text('#save-status');
      if (check(wavPath !== null, `"Save as WAV" downloads ${name}.wav: "${wavStatus}"`)) {
        const saved = k.wavData(new Uint8Array(readFileSync(wavPath)));
        const differs = !sameBytes(reference.mix, all.mix);
        check(sameBytes(saved, reference.mix) && wavStatus.includes(mutedText),
              `its ${saved.length} bytes equal the library's render with voices ${hex(heard)}` +
              `${differs ? ', which differs from all heard' : ''}, and the page says "${mutedText}"`);
      }
      const zipPath = await download(`${name}.stems.zip`, () => p.page.click('#save-stems'));
      const zipStatus = await p.text('#save-status');
      if (!check(zipPath !== null, `"Save stems" downloads ${name}.stems.zip: "${zipStatus}"`)) return;
      const zip = unzipFiles(zipPath);
      const wanted = [`${name}.wav`, ...names.map((n) => `${name}.${n}.wav`)];
      check(zip.ok && zip.names.join(' ') === wanted.join(' '), `unzip reads it (${zip.report}): ${zip.names.join(' ')}`);
      const problems = [];
      const mixFile = zip.read(`${name}.wav`);
      const mixFormat = wavFormat(mixFile);
      if (!sameBytes(k.wavData(mixFile), reference.mix)) problems.push(`${name}.wav differs`);
      if (mixFormat.channels !== (names.length === 8 ? 2 : 1) || mixFormat.rate !== 44100 || mixFormat.bits !== 16) {
        problems.push(`${name}.wav is ${JSON.stringify(mixFormat)}`);
      }
      for (const n of names) {
        const file = zip.read(`${name}.${n}.wav`);
        const format = wavFormat(file);
        if (format.channels !== 1 || format.rate !== 44100 || format.bits !== 16) problems.push(`${n} is ${JSON.stringify(format)}`);
        else if (!sameBytes(k.wavData(file), reference.voices[n])) problems.push(`${n} differs`);
      }
      check(problems.length === 0, `the stems of ${name}: ${problems.length ? problems.join('; ') :
            `what is heard and ${names.length} mono 16-bit 44100 Hz voices equal the library's stems`}`);
    });
  }
} finally {
  await chromium.close();
  server.close();
}
checks.finish('voices test');
