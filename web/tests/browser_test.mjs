// The player page in a real Chromium, headless, against the built folder served locally:
// loading without console errors, the playlist from the file input (three golden songs and a
// malformed file), playback whose frames equal the Node render byte for byte, pause, seek,
// next, the advance at the end of a song, the channel view against the register trace, "Save
// as WAV", and a screenshot. With --cpu it also measures the page's CPU use while playing.
// Usage: node browser_test.mjs SITE_DIR GOLDEN_DIR HOSTILE_DIR EXAMPLES_DIR OUT_DIR [--cpu]
import {existsSync, mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';
import puppeteer from 'puppeteer-core';
import {findChromium, nodeEngine, sameBytes, sleep} from './browser_kit.mjs';
import {serve} from '../tools/serve.mjs';

const args = process.argv.slice(2);
const measureCpu = args.includes('--cpu');
const [siteDir, goldenDir, hostileDir, examplesDir, outDir] = args.filter((a) => a !== '--cpu').map((a) => resolve(a));
const k = await nodeEngine(siteDir);
const nodeRender = k.nodeRender;
const {describeChannels} = await import(pathToFileURL(join(siteDir, 'pokey_notes.mjs')).href);

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) ++failures;
  return ok;
}

const info = (name) => JSON.parse(readFileSync(join(goldenDir, `${name}.info.json`), 'utf8'));
const formatTime = (ms) => `${Math.floor(ms / 60000)}:${String(Math.floor(ms / 1000) % 60).padStart(2, '0')}`;

const songs = ['tmc_1002_tones.tmc', 'mpt_1002_tones.mpt', 'tmc_1001_full.tmc'];
const malformed = 'bad_signature.tmc';
const demo = 'ember_lane.tmc';

const server = await serve(siteDir, 0);
const url = `http://127.0.0.1:${server.address().port}/`;
const profile = mkdtempSync(join(tmpdir(), 'kelmar-chromium-'));
const chromeArgs = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                    '--disable-background-networking', '--disable-component-update', '--disable-sync',
                    `--user-data-dir=${profile}`, '--autoplay-policy=no-user-gesture-required',
                    '--window-size=1200,860'];
if (process.getuid?.() === 0) chromeArgs.push('--no-sandbox');
const browser = await puppeteer.launch({executablePath: findChromium(), headless: false,
                                        ignoreDefaultArgs: true, args: chromeArgs, protocolTimeout: 60000});
try {
  const page = await browser.newPage();
  await page.setViewport({width: 1200, height: 860});
  const consoleProblems = [];
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warn') consoleProblems.push(m.text()); });
  page.on('pageerror', (e) => consoleProblems.push(String(e)));
  page.on('requestfailed', (r) => consoleProblems.push(`request failed: ${r.url()}`));
  const client = await page.createCDPSession();
  await client.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: outDir});

  const state = () => page.evaluate(() => window.kelmarTest.state());
  async function waitFor(what, predicate, timeoutMs = 15000) {
    const start = Date.now();
    for (;;) {
      const s = await state();
      if (predicate(s)) return s;
      if (Date.now() - start > timeoutMs) {
        check(false, `${what} (timed out; state ${JSON.stringify({...s, registers: undefined})})`);
        return s;
      }
      await sleep(50);
    }
  }
  const collected = async () => {
    const c = await page.evaluate(() => window.kelmarTest.collected());
    return {...c, bytes: new Uint8Array(Buffer.from(c.base64, 'base64'))};
  };

  await page.goto(`${url}?test`, {waitUntil: 'load'});
  await page.waitForSelector('body[data-ready="true"]', {timeout: 20000});
  await sleep(300);
  check(consoleProblems.length === 0, `the page loads with a clean console${consoleProblems.length ? `: ${consoleProblems.join(' | ')}` : ''}`);

  // The file chooser offers the engine's file types.
  const accept = await page.$eval('#file-input', (input) => input.accept);
  check(accept === '.tmc,.tm8,.mpt', `the file chooser offers the engine's file types (${accept})`);

  // The playlist from the file input.
  const input = await page.$('#file-input');
  await input.uploadFile(...songs.map((s) => join(goldenDir, s)), join(hostileDir, malformed));
  await page.waitForFunction(() => [...document.querySelectorAll('#playlist li .meta')].filter((m) => m.textContent).length === 4, {timeout: 15000});
  const rows = await page.$$eval('#playlist li', (lis) => lis.map((li) => ({
    title: li.querySelector('.song-title').textContent, meta: li.querySelector('.meta').textContent,
    error: li.classList.contains('error')})));
  songs.forEach((song, i) => {
    const expected = info(song);
    check(rows[i].title === expected.title.trimEnd() && rows[i].meta.includes(formatTime(expected.length_ms)) && !rows[i].error,
          `playlist row ${i + 1}: "${rows[i].title}", ${rows[i].meta}`);
  });
  check(rows[3].error && rows[3].meta === 'not a TMC/MPT song' && rows[3].title === malformed,
        `playlist row 4: ${rows[3].title}: ${rows[3].meta}`);

  // Play: the first song starts by itself.
  const first = await waitFor('the first song plays', (s) => s.loaded && s.positionMs >= 300);
  await waitFor('two seconds played', (s) => s.positionMs >= 2300);
  const playing = await state();
  check(playing.audioTime > first.audioTime && playing.sampleRate === 44100,
        `the audio clock advances (${first.audioTime.toFixed(2)} s to ${playing.audioTime.toFixed(2)} s at ${playing.sampleRate} Hz)`);
  let got = await collected();
  let expected = await nodeRender(join(goldenDir, songs[0]), {bytes: got.bytes.length});
  check(got.bytes.length >= 2 * 44100 * 4 && sameBytes(got.bytes, expected),
        `${songs[0]}: the worklet's ${got.bytes.length / 4} frames equal the Node render`);

  // A busy page: the worklet plays on, as it never waits for the page's thread.
  const beforeBusy = (await collected()).bytes.length;
  await page.evaluate(() => {
    for (const end = performance.now() + 1000; performance.now() < end;);
  });
  const busySeconds = ((await collected()).bytes.length - beforeBusy) / 4 / 44100;
  check(busySeconds >= 0.9, `with the page's thread busy for 1 s the worklet played ${busySeconds.toFixed(2)} s`);

  // Pause stops the frame count.
  await page.click('#play');
  await sleep(300);
  const pausedAt = (await collected()).bytes.length;
  await sleep(700);
  const stillAt = (await collected()).bytes.length;
  check(pausedAt === stillAt, `pause stops the frames (${pausedAt / 4} then ${stillAt / 4})`);

  // The channel view against the register trace, while paused (the view shows the last block).
  async function checkChannels(song, chips) {
    const s = await state();
    const strips = await page.$$eval('#channels .strip', (list) => list.map((el) => ({
      note: el.querySelector('.note').textContent, audf: Number(el.dataset.audf), audc: Number(el.dataset.audc),
      audctl: Number(el.dataset.audctl)})));
    check(strips.length === 4 * chips, `${song}: ${strips.length} channel strips`);
    // The trace line of the last player call within the block: calls fall every
    // floor(1773447 / rate) cycles from the first, samples every 1773447 / 44100.
    const trace = readFileSync(join(goldenDir, `${song}.regs.txt`), 'utf8').trim().split('\n')
      .map((line) => line.split(' ').map((h) => parseInt(h, 16)));
    const rate = 50 * info(song).fpj;
    const endFrame = s.blockFrame + 576;
    const calls = Math.floor((endFrame * 1773447) / 44100 / Math.floor(1773447 / rate)) + 1;
    const shown = [...strips.slice(0, chips).map((_, k) => strips[4 * k].audctl),
                   ...strips.flatMap((st) => [st.audf, st.audc])];
    let line = -1;
    for (let i = Math.max(0, calls - 3); i < Math.min(trace.length, calls + 2); ++i) {
      if (trace[i].every((v, j) => v === shown[j])) line = i;
    }
    if (!check(line >= 0, `${song}: the registers shown at frame ${s.blockFrame} are those of trace line ${line + 1} (about ${calls})`)) return;
    const regs = {chips, audctl: shown.slice(0, chips), audf: [], audc: []};
    trace[line].slice(chips).forEach((v, j) => (j % 2 ? regs.audc : regs.audf).push(v));
    const notes = describeChannels(regs).map((c) => c.note || '\u2014');
    check(notes.every((n, i) => n === strips[i].note), `${song}: the notes shown (${strips.map((x) => x.note).join(' ')}) match the trace`);
  }
  await checkChannels(songs[0], 2);

  // Next, then the MPT song's four strips.
  await page.click('#play');  // resume
  await page.keyboard.press('n');
  await waitFor('next moves to the second song', (s) => s.current === 1 && s.loaded && s.positionMs >= 1000);
  await page.click('#play');
  await sleep(200);
  await checkChannels(songs[1], 1);
  await page.click('#play');

  // The end of a song starts the next one: seek near the end of the MPT song.
  await page.$eval('#seek', (el) => { el.value = 9; el.dispatchEvent(new Event('change')); });
  await waitFor('the end of the second song starts the third', (s) => s.current === 2 && s.loaded && s.positionMs > 0, 8000);
  check((await state()).current === 2, 'the end of a song starts the next one');

  // Seek to 0:30 in a longer song, added through the file input.
  await input.uploadFile(join(examplesDir, demo));
  await page.waitForFunction(() => document.querySelectorAll('#playlist li').length === 5 &&
                             document.querySelector('#playlist li:last-child .meta').textContent, {timeout: 15000});
  await page.click('#playlist li:last-child');
  await waitFor(`${demo} plays`, (s) => s.current === 4 && s.loaded && s.positionMs >= 500);
  await page.$eval('#seek', (el) => { el.value = 30; el.dispatchEvent(new Event('change')); });
  await sleep(150);
  const shownPosition = await page.$eval('#position', (el) => el.textContent);
  check(shownPosition.startsWith('0:30'), `seek to 0:30 shows "${shownPosition}"`);
  await waitFor('two seconds after the seek', (s) => s.positionMs >= 32200);
  got = await collected();
  expected = await nodeRender(join(examplesDir, demo), {blocksBeforeSeek: got.blocksBeforeSeek, seekMs: 30000, bytes: got.bytes.length});
  check(got.positionMs === 30000 && got.bytes.length >= 2 * 44100 * 4 && sameBytes(got.bytes, expected),
        `${demo}: ${got.bytes.length / 4} frames after the seek to 0:30 (after ${got.blocksBeforeSeek} blocks) equal the engine's seek output`);
  await page.setViewport({width: 1200, height: 710});
  await sleep(200);
  await page.screenshot({path: join(outDir, 'kelmar-web.png')});
  check(existsSync(join(outDir, 'kelmar-web.png')), `screenshot written to ${join(outDir, 'kelmar-web.png')}`);

  if (measureCpu) {
    await client.send('Performance.enable');
    const metric = async () => Object.fromEntries((await client.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
    // Every process's CPU time too: the renderer's includes the audio worklet's thread.
    const browserSession = await browser.target().createCDPSession();
    const processes = async () => (await browserSession.send('SystemInfo.getProcessInfo')).processInfo;
    const processesBefore = await processes();
    const before = await metric();
    await sleep(10000);
    const after = await metric();
    const processesAfter = await processes();
    const wall = after.Timestamp - before.Timestamp;
    for (const p of processesAfter) {
      const earlier = processesBefore.find((q) => q.id === p.id);
      if (!earlier || p.cpuTime - earlier.cpuTime < 0.05) continue;
      console.log(`CPU of the ${p.type} process while playing: ${((100 * (p.cpuTime - earlier.cpuTime)) / wall).toFixed(1)} %`);
    }
    console.log(`page CPU while playing, over ${wall.toFixed(1)} s: main thread tasks ` +
                `${((100 * (after.TaskDuration - before.TaskDuration)) / wall).toFixed(1)} %, scripts ` +
                `${((100 * (after.ScriptDuration - before.ScriptDuration)) / wall).toFixed(1)} %`);
  }

  // Save as WAV, of the MPT song, through the browser's download.
  await page.click('#playlist li:nth-child(2)');
  await waitFor('the MPT song plays again', (s) => s.current === 1 && s.loaded);
  const wavName = `${songs[1]}.wav`;
  rmSync(join(outDir, wavName), {force: true});
  await page.click('#save');
  const wavPath = join(outDir, wavName);
  for (let i = 0; i < 200 && !existsSync(wavPath); ++i) await sleep(100);
  await sleep(300);
  if (check(existsSync(wavPath), `"Save as WAV" downloads ${wavName}`)) {
    const saved = new Uint8Array(readFileSync(wavPath));
    const pcm = await nodeRender(join(goldenDir, songs[1]));
    check(sameBytes(saved, k.wavFile(pcm, 1)), `the saved WAV (${saved.length} bytes) equals the Node render`);
  }
  // Dropped files join the playlist; one of another kind shows why it cannot play.
  await page.evaluate(() => {
    const transfer = new DataTransfer();
    transfer.items.add(new File(['just text'], 'notes.txt'));
    document.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
  });
  await page.waitForFunction(() => document.querySelectorAll('#playlist li').length === 6, {timeout: 5000});
  const dropped = await page.$eval('#playlist li:last-child', (li) => [li.querySelector('.song-title').textContent,
                                                                   li.querySelector('.meta').textContent]);
  check(dropped[0] === 'notes.txt' && dropped[1] === 'unrecognised extension', `a dropped file: ${dropped.join(': ')}`);

  // A device at 48000 Hz: the page says that it resamples, and the song's frames stay exact.
  await page.goto(`${url}?test&rate=48000`, {waitUntil: 'load'});
  await page.waitForSelector('body[data-ready="true"]', {timeout: 20000});
  await (await page.$('#file-input')).uploadFile(join(goldenDir, songs[2]));
  const resampled = await waitFor('a song plays at 48000 Hz', (s) => s.loaded && s.positionMs >= 1500);
  const noticeText = await page.$eval('#notice', (el) => (el.hidden ? '' : el.textContent));
  got = await collected();
  expected = await nodeRender(join(goldenDir, songs[2]), {bytes: got.bytes.length});
  check(resampled.sampleRate === 48000 && noticeText.includes('resamples') && got.bytes.length > 44100 * 4 &&
        sameBytes(got.bytes, expected),
        `at ${resampled.sampleRate} Hz the page says "${noticeText}" and its ${got.bytes.length / 4} song frames equal the Node render`);

  check(consoleProblems.length === 0, `the console stayed clean${consoleProblems.length ? `: ${consoleProblems.join(' | ')}` : ''}`);
} finally {
  await browser.close();
  server.close();
  rmSync(profile, {recursive: true, force: true});
}
if (failures > 0) {
  console.log(`browser test: ${failures} check(s) FAILED`);
  process.exit(1);
}
console.log('browser test passed');
