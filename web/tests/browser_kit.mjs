// What the page's Chromium tests share: the check lines, Debian's Chromium launched headless,
// the built folder served by web/tools/serve.mjs in a process of its own (as `./run.sh web`
// serves it), a page with the test hook, the Node renders to compare with, and a tap that
// records what the listener hears (the audio graph's output, after the volume).
import {execFileSync, spawn} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {basename, join, resolve} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';
import puppeteer from 'puppeteer-core';
import {loadEngine} from '../tools/load_engine.mjs';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export class Checks {
  constructor() {
    this.failures = 0;
  }

  check(ok, what) {
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
    if (!ok) ++this.failures;
    return ok;
  }

  finish(name) {
    if (this.failures > 0) {
      console.log(`${name}: ${this.failures} check(s) FAILED`);
      process.exit(1);
    }
    console.log(`${name} passed`);
  }
}

export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], {encoding: 'utf8'}).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no Chromium on PATH (set CHROMIUM to its executable)');
}

const SERVER = resolve(fileURLToPath(new URL('../tools/serve.mjs', import.meta.url)));

// The server in a child process: {url, child, output(), alive(), close()}. KELMAR_WEB_SERVER may
// name another server script (an earlier one, to see a test fail on it).
export async function startServer(siteDir, port = 0) {
  const child = spawn(process.execPath, [process.env.KELMAR_WEB_SERVER || SERVER, siteDir, String(port)],
                      {stdio: ['ignore', 'pipe', 'pipe']});
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  child.stderr.on('data', (d) => (output += d));
  let exited = false;
  child.on('exit', () => (exited = true));
  for (let i = 0; i < 200 && !/http:\/\/[^ ]+\//.test(output) && !exited; ++i) await sleep(25);
  const match = /http:\/\/[^ ]+\//.exec(output);
  if (!match) throw new Error(`the server did not start: ${output}`);
  return {url: match[0], child, output: () => output, alive: () => !exited,
          close: () => { if (!exited) child.kill(); }};
}

// Chromium, headless, with a profile of its own that close() removes.
export async function launchChromium() {
  const profile = mkdtempSync(join(tmpdir(), 'kelmar-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                `--user-data-dir=${profile}`, '--window-size=1280,800'];
  args.push('--autoplay-policy=no-user-gesture-required');
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: findChromium(), headless: false,
                                          ignoreDefaultArgs: true, args, protocolTimeout: 60000});
  return {browser, close: async () => {
    await browser.close();
    rmSync(profile, {recursive: true, force: true});
  }};
}

// Put into the page before its own scripts: every connection to the speakers goes through a
// recorder of the last 60 s of both channels. window.kelmarTap.samples() gives them as
// {left, right, time} with time the context time of the first sample; kelmarTap.now() the
// context's time.
const TAP_SCRIPT = () => {
  const source = `registerProcessor('kelmar-test-tap', class extends AudioWorkletProcessor {
    constructor() {
      super();
      this.size = 60 * sampleRate;
      this.left = new Float32Array(this.size);
      this.right = new Float32Array(this.size);
      this.count = 0;
      this.first = -1;
      this.port.onmessage = () => {
        const n = Math.min(this.count, this.size);
        const start = this.count - n;
        const left = new Float32Array(n);
        const right = new Float32Array(n);
        for (let i = 0; i < n; ++i) {
          left[i] = this.left[(start + i) % this.size];
          right[i] = this.right[(start + i) % this.size];
        }
        this.port.postMessage({left, right, time: this.first + start / sampleRate});
      };
    }
    process(inputs, outputs) {
      const input = inputs[0];
      if (this.first < 0) this.first = currentTime;
      for (let i = 0; i < 128; ++i) {
        const l = input[0] ? input[0][i] : 0;
        const r = input[1] ? input[1][i] : l;
        const at = this.count % this.size;
        this.left[at] = l;
        this.right[at] = r;
        ++this.count;
        if (outputs[0][0]) outputs[0][0][i] = l;
        if (outputs[0][1]) outputs[0][1][i] = r;
      }
      return true;
    }
  });`;
  const url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
  const addModule = AudioWorklet.prototype.addModule;
  const taps = [];
  AudioWorklet.prototype.addModule = async function (moduleUrl, options) {
    await addModule.call(this, url);
    return addModule.call(this, moduleUrl, options);
  };
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (target, ...rest) {
    if (!(target instanceof AudioDestinationNode)) return connect.call(this, target, ...rest);
    const tap = new AudioWorkletNode(target.context, 'kelmar-test-tap', {
      numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2], channelCount: 2,
      channelCountMode: 'explicit'});
    taps.push(tap);
    connect.call(this, tap);
    connect.call(tap, target, ...rest);
    return target;
  };
  window.kelmarTap = {
    now: () => (taps.length ? taps[0].context.currentTime : 0),
    samples: () => new Promise((resolveSamples) => {
      const tap = taps[taps.length - 1];
      tap.port.onmessage = (event) => resolveSamples({left: Array.from(event.data.left),
                                                      right: Array.from(event.data.right),
                                                      time: event.data.time});
      tap.port.postMessage('samples');
    }),
  };
};

// Put into the page before its own scripts: sound starts only after a click or a key on the
// page, as browsers have it by default (headless Chromium lets any page play): until then an
// AudioContext stays suspended and its resume() waits.
const AUTOPLAY_BLOCK_SCRIPT = () => {
  let clicked = false;
  for (const type of ['pointerdown', 'keydown']) {
    addEventListener(type, (event) => { if (event.isTrusted) clicked = true; }, {capture: true});
  }
  const allowed = () => clicked;
  const Original = AudioContext;
  const resume = Original.prototype.resume;
  window.AudioContext = class extends Original {
    constructor(...args) {
      super(...args);
      if (!allowed()) this.suspend();
    }
    resume() {
      return allowed() ? resume.call(this) : new Promise(() => {});
    }
  };
};

// A page of the player with the test hook, in a browser context of its own (so with nothing
// kept from another test's page), downloading into `downloads`. Returns helpers around it;
// close() ends the context.
export async function openPlayer(browser, url, {width = 1280, height = 800, tap = false, downloads = null,
                                                autoplayBlocked = false,
                                                colorScheme = 'dark', query = '?test', hash = ''} = {}) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  if (downloads) {
    const session = await browser.target().createCDPSession();
    await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads,
                                                        browserContextId: context.id});
  }
  await page.setViewport({width, height});
  await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: colorScheme}]);
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warn') problems.push(m.text()); });
  page.on('pageerror', (e) => problems.push(String(e)));
  if (tap) await page.evaluateOnNewDocument(TAP_SCRIPT);
  if (autoplayBlocked) await page.evaluateOnNewDocument(AUTOPLAY_BLOCK_SCRIPT);
  const player = {
    page, problems, context,
    close: () => context.close(),
    async load(extraHash = hash) {
      await page.goto(`${url}${query}${extraHash}`, {waitUntil: 'load'});
      await page.waitForSelector('body[data-ready="true"]', {timeout: 20000});
    },
    state: () => page.evaluate(() => window.kelmarTest.state()),
    async waitFor(checks, what, predicate, timeoutMs = 15000) {
      const start = Date.now();
      for (;;) {
        const s = await player.state();
        if (predicate(s)) return s;
        if (Date.now() - start > timeoutMs) {
          checks.check(false, `${what} (timed out; state ${JSON.stringify({...s, registers: undefined})})`);
          return null;
        }
        await sleep(50);
      }
    },
    async collected() {
      const c = await page.evaluate(() => window.kelmarTest.collected());
      return {...c, bytes: new Uint8Array(Buffer.from(c.base64, 'base64'))};
    },
    upload: async (...paths) => (await page.$('#file-input')).uploadFile(...paths),
    rows: () => page.$$eval('#playlist li', (lis) => lis.map((li) => ({
      title: li.querySelector('.song-title').textContent, meta: li.querySelector('.meta').textContent,
      current: li.classList.contains('current'), error: li.classList.contains('error')}))),
    text: (selector) => page.$eval(selector, (el) => (el.hidden ? '' : el.textContent)),
  };
  return player;
}

// The Node side: renders with the page's own engine, as the worklet plays.
// One scenario in a page of its own: the page is loaded, `body` runs on it, and an exception
// fails the scenario through `checks` while the next one goes on; the page is closed either way.
export async function inPlayer(browser, url, settings, checks, body) {
  const player = await openPlayer(browser, url, settings);
  try {
    await player.load();
    await body(player);
  } catch (error) {
    checks.check(false, `the scenario stopped: ${String(error.message || error).split('\n')[0]}`);
  } finally {
    await player.close();
  }
}

export async function nodeEngine(siteDir) {
  const k = await loadEngine(siteDir);
  // A fresh song with the voices `heard`: `blocks` blocks, then an optional seek, then frames up
  // to `bytes` bytes.
  k.nodeRender = async (path, {blocksBeforeSeek = 0, seekMs = -1, bytes = Infinity, name = basename(path),
                               heard = k.ALL_VOICES} = {}) => {
    const engine = await k.newEngine(k.wasm);
    if (engine.open(name, readFileSync(path)) !== 0) throw new Error(`cannot open ${path}`);
    engine.setVoices(heard);
    for (let i = 0; i < blocksBeforeSeek; ++i) engine.nextBlock();
    if (seekMs >= 0) engine.seekMs(seekMs);
    const chips = engine.info().chips;
    const {pcm} = k.renderOpenSong(engine, {maxFrames: bytes / (2 * chips)});
    engine.close();
    return pcm;
  };
  return k;
}

// The audio worklet's processor class, loaded in Node from the site's player_worklet.mjs
// with what the audio worklet's scope gives it: each processor's port keeps the messages it
// posts in `messages`. setRate(rate) sets the scope's sampleRate for processors made after it.
export async function workletProcessor(siteDir) {
  let registered = null;
  globalThis.AudioWorkletProcessor = class {
    constructor() {
      this.messages = [];
      this.port = {postMessage: (message) => this.messages.push(message), onmessage: null};
    }
  };
  globalThis.registerProcessor = (name, processor) => (registered = processor);
  globalThis.sampleRate = 44100;
  await import(pathToFileURL(join(resolve(siteDir), 'player_worklet.mjs')).href);
  return {Processor: registered, setRate: (rate) => (globalThis.sampleRate = rate)};
}

export function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

// Named options (--name value) and the positional arguments of a test's command line.
export function parseArguments(argv) {
  const options = {};
  const positional = [];
  for (let i = 0; i < argv.length; ++i) {
    if (argv[i].startsWith('--')) {
      const name = argv[i].slice(2);
      if (i + 1 < argv.length && !argv[i + 1].startsWith('--')) options[name] = argv[++i];
      else options[name] = true;
    } else {
      positional.push(argv[i]);
    }
  }
  return {options, positional};
}
