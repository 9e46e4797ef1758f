// The page's defects of issue 23, each as a person meets it, in headless Chromium against the
// built folder served by web/tools/serve.mjs:
// - malformed escapes answered 400 while the server goes on, and a failure to start playing
//   shown in the page;
// - an endless song that stops at its length with kelmar's notice, also in "Save as WAV",
//   whose file equals kelmar render's; a renderer that fails shown as such;
// - no click at play, pause, resume, next, seek, stop or a song's end;
// - nothing wider than the screen from 390 px down to 320 px;
// - every control reached and used by keyboard, with visible focus and names;
// - a row clicked as the previous song ends is the one that plays;
// - row numbers of 100 and more, control bytes of a title, Previous after 3 s, the tab's title.
// Usage: node page_defects_test.mjs SITE GOLDEN HOSTILE EXAMPLES OUT --kelmar KELMAR
import {spawnSync} from 'node:child_process';
import {existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {Checks, inPlayer, launchChromium, nodeEngine, parseArguments, sameBytes, sleep,
        startServer} from './browser_kit.mjs';
import {ENDLESS_LENGTH_MS, endlessMpt, tmcWithTitle} from './song_fixtures.mjs';

const {options, positional} = parseArguments(process.argv.slice(2));
const [siteDir, goldenDir, , examplesDir, outDir] = positional.map((p) => resolve(p));
const checks = new Checks();
const check = (ok, what) => checks.check(ok, what);
const k = await nodeEngine(siteDir);
const work = mkdtempSync(join(tmpdir(), 'kelmar-page-'));
const golden = (name) => join(goldenDir, name);
const tones = golden('tmc_1002_tones.tmc');
const endless = join(work, 'endless.mpt');
writeFileSync(endless, endlessMpt());

// kelmar render's PCM of a song.
function kelmarPcm(song) {
  const out = join(work, 'kelmar.wav');
  const run = spawnSync(options.kelmar, ['render', song, '-o', out, '--no-progress'],
                        {encoding: 'utf8'});
  if (run.status !== 0) throw new Error(`kelmar render failed: ${run.stderr}`);
  return {pcm: k.wavData(new Uint8Array(readFileSync(out))), stderr: run.stderr};
}

let server = await startServer(siteDir);
const chromium = await launchChromium();
const browser = chromium.browser;

// One scenario in a page of its own; an exception fails it and the next one goes on.
async function withPlayer(settings, body) {
  if (!server.alive()) {
    check(false, 'the server had stopped: started again for the next checks');
    server = await startServer(siteDir);
  }
  await inPlayer(browser, server.url, settings, checks, body);
}

try {
  console.log('-- malformed escapes, and a failure to start playing');
  await withPlayer({}, async (p) => {
    // As any other page could send them, with <img src="http://127.0.0.1:8044/100%">.
    const statuses = await p.page.evaluate(() => Promise.all(['/100%', '/%E0%A4%A', '/a%2', '/%'].map(
      async (path) => { try { return (await fetch(path)).status; } catch { return 'no answer'; } })));
    await sleep(200);
    check(statuses.every((s) => s === 400) && server.alive(),
          `the server answers malformed escapes with ${statuses.join(', ')} and goes on`);
    await p.upload(tones);
    const s = await p.waitFor(checks, 'a song plays after them', (x) => x.loaded && x.positionMs >= 500);
    check(s !== null, 'a song plays after them');
  });
  await withPlayer({}, async (p) => {
    await p.page.setRequestInterception(true);
    p.page.on('request', (r) => (r.url().endsWith('/player_worklet.mjs') ? r.abort() : r.continue()));
    await p.upload(tones);
    let shown = '';
    for (let i = 0; i < 60 && !shown; ++i, await sleep(100)) shown = await p.text('#notice');
    const label = await p.page.$eval('#play', (b) => b.getAttribute('aria-label'));
    check(shown.startsWith('Cannot start playing') && label === 'Play',
          `an audio player that cannot load says "${shown}", and Play shows "${label}"`);
  });

  console.log('-- an endless song');
  await withPlayer({downloads: outDir}, async (p) => {
    await p.upload(endless, tones);
    await p.waitFor(checks, 'the endless song plays', (s) => s.current === 0 && s.loaded && s.positionMs > 200);
    await p.page.$eval('#seek', (el) => { el.value = 8; el.dispatchEvent(new Event('change')); });
    const positions = new Set();
    let s = null;
    for (const start = Date.now(); Date.now() - start < 8000; await sleep(100)) {
      positions.add(await p.text('#position'));
      s = await p.state();
      if (s.current === 1) break;
    }
    const notice = await p.text('#notice');
    const ended = await p.page.evaluate(() => (window.kelmarTest.ends ? window.kelmarTest.ends() : null));
    const frames = ((ENDLESS_LENGTH_MS - 8000) * 44100) / 1000;
    check(s && s.current === 1, `after its length the next song plays (now row ${s ? s.current + 1 : '?'})`);
    check(notice === `endless.mpt: does not end; cut at its length, 0:${ENDLESS_LENGTH_MS / 1000}0`,
          `the page says "${notice}"`);
    check(ended && ended.length > 0 && ended[0].cut && ended[0].frames === frames,
          `it stopped after ${ended && ended[0] ? ended[0].frames : '?'} frames from 0:08 (${frames} to its length)`);
    check([...positions].every((t) => !/^0:1[1-9]|^[1-9]/.test(t)), `the position never passed the length (${[...positions].join(', ')})`);

    // Save as WAV of it: cut where kelmar render cuts it.
    await p.page.click('#playlist li:nth-child(1)');
    await p.waitFor(checks, 'the endless song again', (x) => x.current === 0 && x.loaded);
    const wavPath = join(outDir, 'endless.mpt.wav');
    rmSync(wavPath, {force: true});
    await p.page.click('#save');
    for (let i = 0; i < 100 && !existsSync(wavPath); ++i) await sleep(100);
    await sleep(300);
    const status = await p.text('#save-status');
    if (check(existsSync(wavPath), `"Save as WAV" of the endless song ends: "${status}"`)) {
      const expected = kelmarPcm(endless);
      const saved = k.wavData(new Uint8Array(readFileSync(wavPath)));
      check(sameBytes(saved, expected.pcm) && saved.length === 2 * (ENDLESS_LENGTH_MS * 44100) / 1000,
            `its ${saved.length / 2} frames equal kelmar render's ${expected.pcm.length / 2}`);
      check(status.includes('does not end; cut at its length, 0:10.240') && expected.stderr.includes('does not end; cut at its length, 0:10.240'),
            'the page and kelmar render say the same of it');
    }
  });
  await withPlayer({}, async (p) => {
    await p.page.setRequestInterception(true);
    p.page.on('request', (r) => (r.url().endsWith('/wav_worker.mjs')
      ? r.respond({status: 200, contentType: 'text/javascript', body: 'throw new Error("stopped on purpose");'})
      : r.continue()));
    await p.upload(tones);
    await p.waitFor(checks, 'a song plays', (s) => s.loaded);
    await p.page.click('#save');
    let status = '';
    for (let i = 0; i < 50 && !status.startsWith('Cannot save'); ++i, await sleep(100)) status = await p.text('#save-status');
    const disabled = await p.page.$eval('#save', (b) => b.disabled);
    check(status.startsWith('Cannot save') && !disabled, `a renderer that fails: "${status}", and the button works again`);
  });

  console.log('-- clicks');
  await withPlayer({tap: true}, async (p) => {
    const events = [];
    const act = async (name, action, waitMs) => {
      events.push({name, time: await p.page.evaluate(() => window.kelmarTap.now())});
      await action();
      await sleep(waitMs);
    };
    await act('play', () => p.upload(join(examplesDir, 'ember_lane.tmc'), golden('mpt_1001_full.mpt'), tones), 2500);
    await act('pause', () => p.page.click('#play'), 1000);
    await act('resume', () => p.page.click('#play'), 1500);
    await act('seek', () => p.page.$eval('#seek', (el) => { el.value = 20; el.dispatchEvent(new Event('change')); }), 1500);
    await act('next', () => p.page.click('#next'), 1500);
    await act('stop', () => p.page.click('#stop'), 1000);
    await act('play after stop', () => p.page.click('#play'), 1500);
    await act('next to the last', () => p.page.click('#next'), 1000);
    await act('seek near its end', () => p.page.$eval('#seek', (el) => { el.value = 8; el.dispatchEvent(new Event('change')); }), 0);
    const end = await p.waitFor(checks, 'the last song ends', (s) => !s.playing && s.positionMs === 0, 6000);
    // Seen within 0.1 s of the end, which is no more than 0.3 s ago.
    if (end) events.push({name: 'the end of the last song', time: await p.page.evaluate(() => window.kelmarTap.now()) - 0.3});
    await sleep(500);
    const {left, right, time} = await p.page.evaluate(() => window.kelmarTap.samples());
    if (process.env.KELMAR_TAP_DUMP) writeFileSync(process.env.KELMAR_TAP_DUMP, JSON.stringify({left, right, time, events}));
    const rate = 44100;
    const peak = (from, to) => {
      let m = 0;
      for (let i = Math.max(0, Math.floor((from - time) * rate)); i < Math.min(left.length, (to - time) * rate); ++i) {
        m = Math.max(m, Math.abs(left[i]), Math.abs(right[i]));
      }
      return m;
    };
    // Against the music's own loudness on either side of the control.
    for (let i = 0; i < events.length; ++i) {
      const event = events[i];
      const before = i > 0 ? peak(events[i - 1].time + 0.4, event.time - 0.05) : 0;
      const after = i + 1 < events.length ? peak(event.time + 0.4, events[i + 1].time - 0.05) : 0;
      const music = Math.max(before, after);
      const at = peak(event.time - 0.05, event.time + 0.4);
      check(at <= music, `${event.name}: a peak of ${at.toFixed(3)} against the music's ${music.toFixed(3)} around it`);
    }
  });

  console.log('-- narrow screens');
  for (const [width, height] of [[390, 844], [320, 640]]) {
    await withPlayer({width, height}, async (p) => {
      await p.upload(golden('tmc_1001_full.tmc'));  // a title of 30 characters
      await p.waitFor(checks, 'a song plays', (s) => s.loaded && s.positionMs > 300);
      await sleep(200);
      const layout = await p.page.evaluate(() => {
        const wide = [...document.querySelectorAll('body *')].filter((el) => {
          const box = el.getBoundingClientRect();
          return box.width > 0 && box.right > innerWidth + 0.5 && !el.closest('[hidden]');
        }).map((el) => el.id || el.className || el.tagName);
        return {page: document.documentElement.scrollWidth, window: innerWidth, wide};
      });
      check(layout.page <= layout.window && layout.wide.length === 0,
            `at ${width} px the page is ${layout.page} px wide${layout.wide.length ? `; past the edge: ${layout.wide.join(', ')}` : ''}`);
    });
  }

  console.log('-- the keyboard');
  await withPlayer({}, async (p) => {
    await p.upload(tones, golden('mpt_1002_tones.mpt'));
    await p.waitFor(checks, 'a song plays', (s) => s.loaded);
    await p.page.evaluate(() => document.activeElement.blur());
    const reached = [];
    for (let i = 0; i < 30; ++i) {
      await p.page.keyboard.press('Tab');
      const focused = await p.page.evaluate(() => {
        const el = document.activeElement;
        const style = getComputedStyle(el);
        return {id: el.id || (el.closest('#playlist') ? 'playlist row' : el.tagName.toLowerCase()),
                outline: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 1};
      });
      if (focused.id === 'body' || reached.some((r) => r.id === focused.id)) break;
      reached.push(focused);
    }
    const wanted = ['open-files', 'open-folder', 'prev', 'play', 'stop', 'next', 'seek', 'volume', 'repeat',
                    'shuffle', 'save', 'save-stems', 'voice-1', 'voice-8', 'playlist row', 'clear', 'forget'];
    const missing = wanted.filter((id) => !reached.some((r) => r.id === id));
    check(missing.length === 0, `Tab reaches ${reached.map((r) => r.id).join(', ')}${missing.length ? `; never ${missing.join(', ')}` : ''}`);
    const unseen = reached.filter((r) => !r.outline).map((r) => r.id);
    check(unseen.length === 0, `each shows its focus${unseen.length ? `; not: ${unseen.join(', ')}` : ''}`);
    const tree = await p.page.accessibility.snapshot();
    const unnamed = [];
    const visit = (node) => {
      if (['button', 'slider'].includes(node.role) && !node.name) unnamed.push(node.role);
      (node.children || []).forEach(visit);
    };
    visit(tree);
    check(unnamed.length === 0, `every button and slider has a name${unnamed.length ? `; not ${unnamed.length}` : ''}`);
    const valueText = await p.page.$eval('#seek', (el) => el.getAttribute('aria-valuetext') || el.value);
    check(/^\d+:\d\d of 0:10$/.test(valueText), `the seek bar says "${valueText}"`);

    // Used by keyboard: a row chosen with the arrows plays with Enter; Open files opens.
    await p.page.focus('#playlist li');
    await p.page.keyboard.press('ArrowDown');
    await p.page.keyboard.press('Enter');
    await p.waitFor(checks, 'the row chosen by keys plays', (s) => s.current === 1 && s.loaded);
    await p.page.focus('#open-files');
    // A busy machine may take seconds to open the chooser; the check is that it opens at all.
    const chooser = p.page.waitForFileChooser({timeout: 15000}).catch(() => null);
    await p.page.keyboard.press('Enter');
    const fileChooser = await chooser;
    if (check(fileChooser !== null, 'Enter on "Open files" opens the file chooser')) {
      await fileChooser.accept([golden('tmc_1001_full.tmc')]);
      await p.page.waitForFunction(() => document.querySelectorAll('#playlist li').length === 3, {timeout: 5000}).catch(() => {});
      check((await p.rows()).length === 3, 'and the chosen file joins the playlist');
    }
  });

  console.log('-- a row clicked as the previous song ends');
  await withPlayer({}, async (p) => {
    await p.upload(tones, golden('mpt_1002_tones.mpt'), golden('tmc_1001_full.tmc'), golden('mpt_1001_full.mpt'));
    await p.waitFor(checks, 'the first song plays', (s) => s.current === 0 && s.loaded);
    await p.page.$eval('#seek', (el) => { el.value = 9; el.dispatchEvent(new Event('change')); });
    await p.waitFor(checks, 'near its end', (s) => s.positionMs >= 9300);
    // The page's thread is busy while the song ends, then the second row is clicked: the
    // song's "ended" arrives after the click.
    await p.page.evaluate(() => {
      for (const end = performance.now() + 1500; performance.now() < end;);
      document.querySelector('#playlist li:nth-child(2)').click();
    });
    await sleep(1500);
    const s = await p.state();
    check(s.current === 1 && s.loaded, `the clicked row 2 plays (row ${s.current + 1} does)`);
    const got = await p.collected();
    const expected = await k.nodeRender(golden('mpt_1002_tones.mpt'), {bytes: got.bytes.length});
    check(got.bytes.length > 0 && sameBytes(got.bytes, expected), `and its ${got.bytes.length / 2} frames are its own`);
  });

  console.log('-- small ones');
  await withPlayer({}, async (p) => {
    const bytes = readFileSync(golden('mpt_1002_tones.mpt')).toString('base64');
    await p.page.evaluate((base64) => {
      const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const transfer = new DataTransfer();
      for (let i = 1; i <= 120; ++i) transfer.items.add(new File([data], `song${i}.mpt`));
      document.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
    }, bytes);
    await p.page.waitForFunction(() => document.querySelectorAll('#playlist li .meta').length === 120 &&
                                 document.querySelector('#playlist li:last-child .meta').textContent, {timeout: 20000});
    const fit = await p.page.evaluate(() => {
      const list = document.querySelector('#playlist');
      const row = list.lastElementChild;
      const style = getComputedStyle(row);
      const context = document.createElement('canvas').getContext('2d');
      context.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
      return {room: row.getBoundingClientRect().left - list.getBoundingClientRect().left,
              needed: context.measureText('120. ').width};
    });
    check(fit.room >= fit.needed, `row 120's number needs ${fit.needed.toFixed(1)} px and has ${fit.room.toFixed(1)} px`);
  });
  await withPlayer({}, async (p) => {
    const title = [0x43, 0x01, 0x54, 0x1b, 0x5b, 0x33, 0x31, 0x6d, 0x7f, 0x85, 0x5c, 0x58, 0xe9, 0x09, 0x41];
    const path = join(work, 'control_title.tmc');
    writeFileSync(path, tmcWithTitle(tones, title));
    const info = spawnSync(options.kelmar, ['info', path], {encoding: 'utf8'}).stdout;
    const expected = /title "(.*)"\s*$/.exec(info)[1];
    await p.upload(path);
    await p.waitFor(checks, 'the song plays', (s) => s.loaded);
    const shown = [await p.text('#playlist .song-title'), await p.text('#title')];
    check(shown.every((t) => t === expected.replace(/ +$/, '')), `a title with control bytes shows as kelmar info writes it: ${shown.join(' | ')} (kelmar: ${expected})`);
  });
  await withPlayer({}, async (p) => {
    await p.upload(tones, golden('mpt_1002_tones.mpt'));
    await p.waitFor(checks, 'the first song plays', (s) => s.current === 0 && s.loaded);
    const tab = await p.page.title();
    check(tab.includes('TUNE LEAD') && tab.includes('TMC'), `the tab's title: "${tab}"`);
    await p.page.click('#playlist li:nth-child(2)');
    await p.waitFor(checks, 'the second song plays 3.5 s', (s) => s.current === 1 && s.positionMs >= 3500);
    await p.page.click('#prev');
    await sleep(600);
    let s = await p.state();
    check(s.current === 1 && s.loaded && s.positionMs < 1500, `Previous after 3.5 s starts row ${s.current + 1} again, at ${s.positionMs} ms`);
    await p.page.click('#prev');
    s = await p.waitFor(checks, 'Previous in the first seconds goes to row 1', (x) => x.current === 0 && x.loaded);
    check(s !== null, 'Previous in the first seconds goes to the row before');
  });
} finally {
  await chromium.close();
  server.close();
  rmSync(work, {recursive: true, force: true});
}
checks.finish('page defects test');
