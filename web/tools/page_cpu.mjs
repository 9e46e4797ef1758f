// The page's CPU use while playing, for several built folders in one run (today's page beside
// an earlier one): each plays the same song in a fresh headless Chromium, from 0:30, and the
// CPU time of every Chromium process (the renderer's holds the audio worklet, the audio
// service plays the sound) is taken over the same stretch. The folders take turns, twice
// each by default, and each figure is the mean of its turns.
// Usage: node page_cpu.mjs [--seconds S] [--rounds N] NAME=SITE_DIR... SONG
import {resolve} from 'node:path';
import {launchChromium, openPlayer, parseArguments, sleep, startServer} from '../tests/browser_kit.mjs';

const {options, positional} = parseArguments(process.argv.slice(2));
const seconds = Number(options.seconds || 10);
const rounds = Number(options.rounds || 2);
const song = resolve(positional.pop());
const sites = positional.map((a) => {
  const [name, dir] = a.split('=');
  return {name, dir: resolve(dir), runs: []};
});

async function measure(site) {
  const server = await startServer(site.dir);
  const chromium = await launchChromium();
  try {
    const p = await openPlayer(chromium.browser, server.url);
    await p.load();
    await p.upload(song);
    for (let i = 0; i < 200 && !(await p.state()).loaded; ++i) await sleep(50);
    await p.page.$eval('#seek', (el) => { el.value = 30; el.dispatchEvent(new Event('change')); });
    await sleep(1500);
    const session = await chromium.browser.target().createCDPSession();
    const processes = async () => (await session.send('SystemInfo.getProcessInfo')).processInfo;
    const page = await p.page.createCDPSession();
    await page.send('Performance.enable');
    const metric = async () => Object.fromEntries((await page.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
    const before = await processes();
    const metricsBefore = await metric();
    const start = process.hrtime.bigint();
    await sleep(seconds * 1000);
    const after = await processes();
    const metricsAfter = await metric();
    const wall = Number(process.hrtime.bigint() - start) / 1e9;
    const state = await p.state();
    if (!state.playing || state.positionMs < 30000 + (seconds - 1) * 1000) throw new Error(`${site.name}: the song did not play`);
    const byType = {};
    for (const q of after) {
      const earlier = before.find((b) => b.id === q.id);
      if (!earlier) continue;
      byType[q.type] = (byType[q.type] || 0) + (100 * (q.cpuTime - earlier.cpuTime)) / wall;
    }
    byType.total = Object.values(byType).reduce((a, b) => a + b, 0);
    // Part of the renderer's figure: the page's own thread.
    byType['renderer main thread'] = (100 * (metricsAfter.TaskDuration - metricsBefore.TaskDuration)) / wall;
    site.runs.push(byType);
  } finally {
    await chromium.close();
    server.close();
  }
}

for (let round = 0; round < rounds; ++round) for (const site of sites) await measure(site);
// The processes that took any CPU, the busiest kinds first and the total last.
const kinds = [...new Set(sites.flatMap((s) => s.runs.flatMap((r) => Object.keys(r))))]
  .filter((kind) => kind === 'total' || sites.some((s) => s.runs.some((r) => (r[kind] || 0) >= 0.05)));
const mean = (s, kind) => s.runs.reduce((a, r) => a + (r[kind] || 0), 0) / s.runs.length;
kinds.sort((a, b) => (a === 'total') - (b === 'total') || mean(sites[0], b) - mean(sites[0], a));
console.log(`CPU while playing ${song.split('/').pop()} from 0:30, ${seconds} s x ${rounds} turns, % of one core:`);
console.log(`${'process'.padEnd(20)}${sites.map((s) => s.name.padStart(12)).join('')}`);
for (const kind of kinds) {
  console.log(`${kind.replace(/\.mojom\./, ' ').padEnd(20)}${sites.map((s) => mean(s, kind).toFixed(1).padStart(12)).join('')}`);
}
