// What a listener expects of the page, in headless Chromium, each as the person sees it (the
// page's text, buttons and rows) and hears it (the frames the worklet played against the Node
// render of the song they belong to):
// - repeat off, all and one, and shuffle;
// - removing a song (its button, the Delete key), reordering by keys and by drag, clearing;
// - the playlist, the song and the place in it, the volume and the settings kept across a
//   reload, and forgotten on request;
// - the song's title and format in the tab's title and the Media Session;
// - a light theme beside the dark one, both readable;
// - a song named in the address, played when the page opens (also where the browser waits
//   for a click before sound), and one of another site refused;
// - the screenshots at 1280x800 and 390x844 in both themes, written to OUT.
// Usage: node listener_test.mjs SITE GOLDEN EXAMPLES OUT
import {cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {Checks, inPlayer, launchChromium, nodeEngine, sameBytes, sleep, startServer} from './browser_kit.mjs';

const [siteDir, goldenDir, examplesDir, outDir] = process.argv.slice(2).map((p) => resolve(p));
const checks = new Checks();
const check = (ok, what) => checks.check(ok, what);
const k = await nodeEngine(siteDir);
const golden = (name) => join(goldenDir, name);
const songs = ['tmc_1002_tones.tmc', 'mpt_1002_tones.mpt', 'tmc_1001_full.tmc', 'mpt_1001_full.mpt'].map(golden);
const demo = join(examplesDir, 'ember_lane.tmc');

// The site with a folder of songs in it, for the address.
const work = mkdtempSync(join(tmpdir(), 'kelmar-listener-'));
const served = join(work, 'site');
cpSync(siteDir, served, {recursive: true});
mkdirSync(join(served, 'songs'));
cpSync(demo, join(served, 'songs', 'ember_lane.tmc'));
const server = await startServer(served);
const chromium = await launchChromium();
const browser = chromium.browser;

const withPlayer = (settings, body) => inPlayer(browser, server.url, settings, checks, body);

const seekTo = (p, seconds) => p.page.$eval('#seek', (el, s) => { el.value = s; el.dispatchEvent(new Event('change')); }, seconds);
const label = (p, id) => p.page.$eval(`#${id}`, (el) => `${el.getAttribute('aria-label')}${el.getAttribute('aria-pressed') === 'true' ? ' (on)' : ''}`);
const titles = async (p) => (await p.rows()).map((r) => r.title);

// The frames played so far are those of `path` from its start (or from a seek).
async function hears(p, path, what, options = {}) {
  const got = await p.collected();
  const expected = await k.nodeRender(path, {...options, bytes: got.bytes.length});
  return check(got.bytes.length > 4 * 4410 && sameBytes(got.bytes, expected),
               `${what}: its ${got.bytes.length / 2} samples are the song's own`);
}

try {
  console.log('-- repeat and shuffle');
  await withPlayer({}, async (p) => {
    await p.upload(...songs.slice(0, 3));
    await p.waitFor(checks, 'the first song plays', (s) => s.current === 0 && s.loaded);
    const modes = [];
    for (let i = 0; i < 3; ++i) {
      await p.page.click('#repeat');
      modes.push(await label(p, 'repeat'));
    }
    check(modes.join(', ') === 'Repeat: all (on), Repeat: one (on), Repeat: off', `the repeat button goes ${modes.join(', ')}`);
    await p.page.click('#repeat');
    await p.page.click('#repeat');  // one
    await seekTo(p, 9);
    await p.waitFor(checks, 'under repeat one the song ends', (s) => s.current === 0 && s.loaded && s.positionMs > 0 && s.positionMs < 2000, 6000);
    const again = await p.waitFor(checks, 'and plays again', (s) => s.positionMs > 1000);
    check(again && again.current === 0, 'repeat one plays the song again from its start');
    await hears(p, songs[0], 'repeat one');
    await p.page.click('#repeat');
    await p.page.click('#repeat');  // all
    await p.page.click('#playlist li:nth-child(3)');
    await p.waitFor(checks, 'the last song plays', (s) => s.current === 2 && s.loaded);
    await seekTo(p, 9);
    const round = await p.waitFor(checks, 'repeat all goes from the last song to the first', (s) => s.current === 0 && s.loaded && s.positionMs > 500, 6000);
    if (round) {
      check(true, 'repeat all goes from the last song to the first');
      await hears(p, songs[0], 'the first song after the last');
    }
    await p.page.click('#repeat');
    await p.page.click('#repeat');  // off
    await p.page.click('#shuffle');
    check((await label(p, 'shuffle')) === 'Shuffle (on)', `the shuffle button: ${await label(p, 'shuffle')}`);
    // Each song ends; the order is the shuffled one, every song once, then it stops.
    const heard = [(await p.state()).current];
    for (let i = 0; i < 4; ++i) {
      await seekTo(p, 9);
      const before = heard[heard.length - 1];
      const s = await p.waitFor(checks, 'the next shuffled song', (x) => !x.playing || (x.current !== before && x.loaded && x.positionMs > 300), 6000);
      if (!s || !s.playing) break;
      heard.push(s.current);
    }
    check(heard.length === 3 && new Set(heard).size === 3 && !(await p.state()).playing,
          `shuffle played rows ${heard.map((i) => i + 1).join(', ')}, each once, then stopped`);
  });

  console.log('-- removing, reordering and clearing');
  await withPlayer({}, async (p) => {
    await p.upload(...songs);
    await p.waitFor(checks, 'the first song plays', (s) => s.current === 0 && s.loaded);
    const names = await titles(p);
    await p.page.click('#playlist li:nth-child(2) .remove');
    check(JSON.stringify(await titles(p)) === JSON.stringify([names[0], names[2], names[3]]), `its button removes a song: ${(await titles(p)).join(', ')}`);
    await p.page.focus('#playlist li:nth-child(3)');
    await p.page.keyboard.press('Delete');
    check(JSON.stringify(await titles(p)) === JSON.stringify([names[0], names[2]]), `Delete removes the focused one: ${(await titles(p)).join(', ')}`);
    await p.upload(songs[1], songs[3]);
    await p.page.waitForFunction(() => document.querySelectorAll('#playlist li').length === 4);
    // Alt+Down moves the playing song one down; it stays the one playing and keeps the focus.
    await p.page.focus('#playlist li:nth-child(1)');
    await p.page.keyboard.down('Alt');
    await p.page.keyboard.press('ArrowDown');
    await p.page.keyboard.up('Alt');
    const moved = await p.page.evaluate(() => {
      const row = document.activeElement;
      return {label: row.getAttribute('aria-label'), current: row.classList.contains('current')};
    });
    const s = await p.state();
    check(JSON.stringify(await titles(p)) === JSON.stringify([names[2], names[0], names[1], names[3]]) && s.current === 1 &&
          moved.current && moved.label.startsWith(`2. ${names[0]}`),
          `Alt+Down moves the playing song to row 2 ("${moved.label}")`);
    // A drag of row 4 onto the top half of row 1 puts it first.
    await p.page.evaluate(() => {
      const rows = document.querySelectorAll('#playlist li');
      const transfer = new DataTransfer();
      const fire = (target, type, y) => target.dispatchEvent(new DragEvent(type, {dataTransfer: transfer, bubbles: true, cancelable: true,
                                                                           clientY: y}));
      const top = rows[0].getBoundingClientRect().top + 2;
      fire(rows[3], 'dragstart', 0);
      fire(rows[0], 'dragover', top);
      fire(rows[0], 'drop', top);
      fire(rows[3], 'dragend', 0);
    });
    check(JSON.stringify(await titles(p)) === JSON.stringify([names[3], names[2], names[0], names[1]]) && (await p.state()).current === 2,
          `dragging row 4 onto row 1 puts it first: ${(await titles(p)).join(', ')}`);
    await p.page.click('#next');
    await p.waitFor(checks, 'Next follows the new order', (x) => x.current === 3 && x.loaded && x.positionMs > 300);
    await hears(p, songs[1], 'Next after the moved song');
    await p.page.click('#clear');
    await sleep(200);
    check((await p.rows()).length === 0 && (await p.text('#title')) === 'No song' && !(await p.state()).playing,
          'Clear the list empties it and stops');
  });

  console.log('-- kept across reloads, and forgotten');
  await withPlayer({}, async (p) => {
    await p.upload(...songs.slice(0, 3));
    await p.waitFor(checks, 'the first song plays', (s) => s.current === 0 && s.loaded);
    await p.page.$eval('#volume', (el) => { el.value = 50; el.dispatchEvent(new Event('input')); });
    await p.page.click('#repeat');  // all
    await p.page.click('#shuffle');
    await p.page.click('#playlist li:nth-child(2)');
    await p.waitFor(checks, 'the second song plays 3 s', (s) => s.current === 1 && s.positionMs >= 3200);
    const names = await titles(p);
    await sleep(2100);  // the place is kept every 2 s while playing
    await p.load();
    const s = await p.state();
    const shown = {rows: await titles(p), volume: await p.page.$eval('#volume', (el) => el.value),
                   repeat: await label(p, 'repeat'), shuffle: await label(p, 'shuffle'),
                   title: await p.text('#title'), position: await p.text('#position')};
    check(JSON.stringify(shown.rows) === JSON.stringify(names), `after a reload the playlist is there: ${shown.rows.join(', ')}`);
    check(shown.volume === '50' && shown.repeat === 'Repeat: all (on)' && shown.shuffle === 'Shuffle (on)',
          `and the volume ${shown.volume}, ${shown.repeat}, ${shown.shuffle}`);
    check(s.current === 1 && !s.playing && shown.title === names[1] && /^0:0[3-6] \//.test(shown.position),
          `and the song it was at, "${shown.title}" at ${shown.position}, waiting for Play`);
    await p.page.click('#play');
    const resumed = await p.waitFor(checks, 'Play goes on from there', (x) => x.current === 1 && x.loaded && x.positionMs > 4500);
    if (resumed) {
      const at = (await p.collected()).positionMs;
      await hears(p, songs[1], `Play goes on at ${at / 1000} s`, {seekMs: at});
    }
    await p.page.click('#forget');
    await sleep(300);
    await p.load();
    const after = {rows: (await p.rows()).length, volume: await p.page.$eval('#volume', (el) => el.value),
                   repeat: await label(p, 'repeat'), shuffle: await label(p, 'shuffle')};
    check(after.rows === 0 && after.volume === '80' && after.repeat === 'Repeat: off' && after.shuffle === 'Shuffle',
          `"Forget what is kept", then a reload: ${after.rows} songs, volume ${after.volume}, ${after.repeat}, ${after.shuffle}`);
  });

  console.log('-- the tab and the Media Session');
  await withPlayer({}, async (p) => {
    await p.upload(demo, songs[1]);
    await p.waitFor(checks, 'the demo song plays', (s) => s.current === 0 && s.loaded);
    const metadata = () => p.page.evaluate(() => {
      const m = navigator.mediaSession.metadata;
      return `${document.title} | ${m.title} | ${m.artist} | ${m.album}`;
    });
    const first = await metadata();
    check(first === 'Ember Lane (TMC) · kelmar | Ember Lane | TMC, two POKEY chips | ember_lane.tmc', `tab and Media Session: ${first}`);
    await p.page.click('#next');
    await p.waitFor(checks, 'the MPT song plays', (s) => s.current === 1 && s.loaded);
    const second = await metadata();
    check(second === 'mpt_1002_tones.mpt (MPT) · kelmar | mpt_1002_tones.mpt | MPT, one POKEY chip | mpt_1002_tones.mpt', `then: ${second}`);
  });

  console.log('-- themes and screenshots');
  for (const colorScheme of ['dark', 'light']) {
    for (const [width, height] of [[1280, 800], [390, 844]]) {
      await withPlayer({width, height, colorScheme}, async (p) => {
        await p.upload(demo, ...songs.slice(0, 3), join(examplesDir, 'tin_lantern.mpt'));
        await p.waitFor(checks, 'the demo song plays', (s) => s.current === 0 && s.loaded);
        await seekTo(p, 30);
        await p.waitFor(checks, 'at 0:32', (s) => s.positionMs >= 32000);
        const look = await p.page.evaluate(() => {
          const rgb = (text) => text.match(/[\d.]+/g).slice(0, 3).map(Number);
          const luminance = (c) => {
            const [r, g, b] = c.map((v) => { const x = v / 255; return x <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4; });
            return 0.2126 * r + 0.7152 * g + 0.0722 * b;
          };
          const contrast = (a, b) => { const [x, y] = [luminance(a), luminance(b)].sort((m, n) => n - m); return (x + 0.05) / (y + 0.05); };
          const panel = rgb(getComputedStyle(document.querySelector('section')).backgroundColor);
          const colour = (selector) => rgb(getComputedStyle(document.querySelector(selector)).color);
          return {background: luminance(rgb(getComputedStyle(document.body).backgroundColor)),
                  text: contrast(colour('#title'), panel), dim: contrast(colour('#details'), panel),
                  accent: contrast(colour('.strip .flags'), rgb(getComputedStyle(document.querySelector('.strip')).backgroundColor)),
                  error: contrast(colour('h2'), panel), wide: document.documentElement.scrollWidth > innerWidth};
        });
        const readable = Math.min(look.text, look.dim, look.accent, look.error);
        check((colorScheme === 'light' ? look.background > 0.8 : look.background < 0.05) && readable >= 4.5 && !look.wide,
              `${colorScheme} at ${width}x${height}: background luminance ${look.background.toFixed(2)}, the least contrast ${readable.toFixed(1)}:1`);
        await p.page.click('#play');  // paused, so that the view holds still
        await sleep(300);
        const name = `kelmar-web-${width}x${height}-${colorScheme}.png`;
        await p.page.screenshot({path: join(outDir, name)});
        check(true, `screenshot ${join(outDir, name)}`);
      });
    }
  }

  console.log('-- a song in the address');
  await withPlayer({hash: '#url=songs/ember_lane.tmc'}, async (p) => {
    const s = await p.waitFor(checks, 'the song in the address plays', (x) => x.current === 0 && x.loaded && x.positionMs > 500);
    if (s) {
      check((await p.text('#title')) === 'Ember Lane', `the song in the address plays: ${await p.text('#title')}`);
      await hears(p, demo, 'the song in the address');
    }
  });
  await withPlayer({hash: '#url=http://example.invalid/songs/x.tmc'}, async (p) => {
    const notice = await p.text('#notice');
    check(notice.includes('another site') && (await p.rows()).length === 0, `a song of another site: "${notice}"`);
  });
  // Where the browser waits for a click before a page plays.
  await withPlayer({hash: '#url=songs/ember_lane.tmc', autoplayBlocked: true}, async (p) => {
    await sleep(900);
    const notice = await p.text('#notice');
    const waiting = await p.state();
    check(notice.startsWith('Press Play') && !waiting.playing && waiting.current === 0,
          `where sound waits for a click: "${notice}"`);
    await p.page.click('#play');
    const s = await p.waitFor(checks, 'a click on Play starts it', (x) => x.loaded && x.positionMs > 500);
    check(s !== null && (await p.text('#notice')) === '', 'a click on Play starts it, and the notice goes');
    if (s) await hears(p, demo, 'the song started by the click');
  });
} finally {
  await chromium.close();
  server.close();
  rmSync(work, {recursive: true, force: true});
}
checks.finish('listener test');
