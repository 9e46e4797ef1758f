// The player page: playlist, transport, keyboard and media keys, the probe for titles and
// lengths, the audio graph around the worklet, and "Save as WAV".
import {buildStrips, drawScope, showRegisters} from './channel_view.mjs';
import {MAX_BLOCK_BYTES, newEngine, OPEN_ERRORS, REGISTER_BYTES, registerValues, SAMPLE_RATE} from './engine.mjs';

const $ = (id) => document.getElementById(id);
const parameters = new URLSearchParams(location.search);
const testHook = parameters.has('test');
// The test hook may ask for another rate, to exercise the resampling of other devices.
const contextRate = testHook && parameters.has('rate') ? Number(parameters.get('rate')) : SAMPLE_RATE;

const wasmModule = await WebAssembly.compile(await (await fetch('kelmar_engine.wasm')).arrayBuffer());
// The probe: titles and lengths for the playlist, from an instance that never plays.
const probe = await newEngine(wasmModule);

const playlist = [];  // {name, bytes, title, format, chips, fpj, lengthMs, error, row}
let current = -1;
let playing = false;  // a song is loaded in the worklet and not paused
let loaded = false;
let audio = null;  // {context, node, gain}
let latestBlock = null;  // {frame, positionMs, registers, samples, chips}
let heldView = null;  // the view buffer while the page has it (see lendView)
let positionMs = 0;
let lengthMs = 0;
let seeking = false;

function formatTime(ms) {
  const seconds = Math.floor(ms / 1000);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

function notice(text) {
  $('notice').textContent = text;
  $('notice').hidden = !text;
}

// ---- Audio graph: worklet, a high-pass that takes away the chip's resting offset (silence is
// the lowest sample value), then the volume. Made once: a second play while the first is still
// waiting for the worklet's module gets the same graph, never a second one.
let audioStarting = null;
function ensureAudio() {
  if (!audioStarting) {
    audioStarting = startAudio().catch((error) => {
      audioStarting = null;  // the next play tries again
      throw error;
    });
  }
  return audioStarting;
}

async function startAudio() {
  let context;
  try {
    context = new AudioContext({sampleRate: contextRate, latencyHint: 'playback'});
  } catch {
    context = new AudioContext({latencyHint: 'playback'});
  }
  if (context.sampleRate !== SAMPLE_RATE) {
    notice(`The audio device runs at ${context.sampleRate} Hz: the page resamples the ` +
           `songs' ${SAMPLE_RATE} Hz.`);
  }
  await context.audioWorklet.addModule('player_worklet.mjs');
  const node = new AudioWorkletNode(context, 'kelmar-player', {
    numberOfInputs: 0,
    numberOfOutputs: 1,
    outputChannelCount: [2],
    processorOptions: {wasm: wasmModule, testHook},
  });
  const highPass = new BiquadFilterNode(context, {type: 'highpass', frequency: 8, Q: 0.5});
  const gain = new GainNode(context, {gain: volume()});
  node.connect(highPass).connect(gain).connect(context.destination);
  node.port.onmessage = (event) => onWorkletMessage(event.data);
  node.onprocessorerror = () => console.error('the audio worklet stopped on an error');
  audio = {context, node, gain, pending: new Map()};
  heldView = new Uint8Array(MAX_BLOCK_BYTES + REGISTER_BYTES);
  lendView();
  return audio;
}

// The one view buffer goes back and forth: the worklet fills it with its latest block and
// posts it; the page gives it back once it has drawn that block, so the worklet posts at the
// display's rate at most and makes nothing new for it. While the page is hidden (no frames are
// drawn), it goes back four times a second, for the position.
function lendView() {
  if (!heldView || !audio) return;
  // A block not drawn yet keeps a copy of its samples, for when the page shows again.
  if (latestBlock && latestBlock !== shownBlock && latestBlock.samples.buffer === heldView.buffer) {
    latestBlock.samples = latestBlock.samples.slice();
  }
  audio.node.port.postMessage({type: 'view', bytes: heldView}, [heldView.buffer]);
  heldView = null;
}
setInterval(() => { if (document.hidden) lendView(); }, 250);

function volume() {
  const v = $('volume').value / 100;
  return v * v;
}

function onWorkletMessage(message) {
  switch (message.type) {
    case 'view':
      heldView = message.bytes;
      latestBlock = {frame: message.frame, positionMs: message.positionMs, chips: message.chips,
                     registers: registerValues(message.bytes, MAX_BLOCK_BYTES),
                     samples: new Int16Array(message.bytes.buffer, 0, message.sampleCount)};
      if (!seeking) positionMs = message.positionMs;
      break;
    case 'loaded':
      loaded = true;
      positionMs = message.positionMs;
      break;
    case 'failed':
      markError(playlist[current], OPEN_ERRORS[message.result]);
      next(1, true);
      break;
    case 'seeked':
      seeking = false;
      positionMs = message.positionMs;
      latestBlock = null;
      break;
    case 'error':
      console.error(message.message);
      break;
    case 'ended':
      next(1, true);
      break;
    case 'collected': {
      const resolve = audio.pending.get('collected');
      audio.pending.delete('collected');
      if (resolve) resolve(message);
      break;
    }
  }
}

// ---- Playlist
function markError(entry, error) {
  entry.error = error;
  entry.row.classList.add('error');
  entry.row.querySelector('.meta').textContent = error;
}

function describe(entry) {
  return `${entry.format.toUpperCase()} \u00b7 ${entry.chips === 2 ? '2 chips, stereo' : '1 chip, mono'}` +
         ` \u00b7 ${entry.fpj} call${entry.fpj === 1 ? '' : 's'} per frame \u00b7 ${formatTime(entry.lengthMs)}`;
}

// Files join the playlist in the order they were given, also when a second batch arrives while
// the first is still being read.
let adding = Promise.resolve();
function addFiles(files) {
  adding = adding.then(() => addFilesInOrder(files));
}

async function addFilesInOrder(files) {
  for (const file of files) {
    const entry = {name: file.name, bytes: null, error: ''};
    const row = document.createElement('li');
    const title = document.createElement('span');
    title.className = 'song-title';
    title.textContent = file.name;
    const meta = document.createElement('div');
    meta.className = 'meta';
    row.append(title, meta);
    entry.row = row;
    $('playlist').appendChild(row);
    const index = playlist.push(entry) - 1;
    row.addEventListener('click', () => { if (!entry.error) play(index); });
    // The extension first, so that a file of another kind is never read.
    if (probe.open(file.name, new Uint8Array(0), true) === 1) {
      markError(entry, OPEN_ERRORS[1]);
      continue;
    }
    try {
      entry.bytes = new Uint8Array(await file.arrayBuffer());
    } catch {
      markError(entry, OPEN_ERRORS[3]);
      continue;
    }
    const result = probe.open(file.name, entry.bytes, true);
    if (result !== 0) {
      markError(entry, OPEN_ERRORS[result]);
      continue;
    }
    Object.assign(entry, probe.info());
    probe.close();
    entry.title = entry.title.trimEnd() || file.name;
    title.textContent = entry.title;  // text, never markup
    meta.textContent = `${file.name} \u00b7 ${formatTime(entry.lengthMs)}`;
    meta.dataset.lengthMs = entry.lengthMs;
  }
  $('save').disabled = current < 0;
  if (!playing && current < 0) next(1, false);
}

// Moves to the next (or previous) playable song and starts it; at the end of the list after a
// song ended, playback stops.
function next(direction, fromEnd) {
  for (let i = current + direction; i >= 0 && i < playlist.length; i += direction) {
    if (!playlist[i].error && playlist[i].bytes) {
      play(i);
      return;
    }
  }
  if (fromEnd) stop();
}

async function play(index, startMs = 0) {
  const entry = playlist[index];
  const {node, context} = await ensureAudio();
  if (context.state !== 'running') await context.resume();
  current = index;
  loaded = false;
  latestBlock = null;
  positionMs = startMs;
  lengthMs = entry.lengthMs;
  playlist.forEach((e, i) => e.row.classList.toggle('current', i === index));
  $('title').textContent = entry.title;
  $('details').textContent = describe(entry);
  $('seek').max = Math.floor(entry.lengthMs / 1000);
  $('save').disabled = false;
  buildStrips(entry.chips);
  node.port.postMessage({type: 'load', id: index, name: entry.name, bytes: entry.bytes.slice().buffer,
                         startMs});
  setPlaying(true);
  if ('mediaSession' in navigator) {
    navigator.mediaSession.metadata = new MediaMetadata({
      title: entry.title,
      artist: entry.format === 'tmc' ? 'TMC, two POKEY chips' : 'MPT, one POKEY chip',
      album: entry.name,
    });
  }
}

function setPlaying(value) {
  playing = value;
  $('play').querySelector('path').setAttribute('d', value ? 'M6 4h4v16H6zM14 4h4v16h-4z' : 'M7 4v16l13-8z');
  $('play').setAttribute('aria-label', value ? 'Pause' : 'Play');
  if ('mediaSession' in navigator) navigator.mediaSession.playbackState = value ? 'playing' : 'paused';
}

function togglePlay() {
  if (current < 0) {
    next(1, false);
    return;
  }
  if (!loaded) {
    play(current);
    return;
  }
  audio.node.port.postMessage({type: 'pause', paused: playing});
  setPlaying(!playing);
}

function stop() {
  if (audio) audio.node.port.postMessage({type: 'stop'});
  loaded = false;
  latestBlock = null;
  positionMs = 0;
  setPlaying(false);
}

// Through the engine's seek: to the whole second, as in the desktop player.
function seek(ms) {
  if (!loaded) {
    if (current >= 0) play(current, ms);
    return;
  }
  seeking = true;
  positionMs = Math.floor(Math.max(0, Math.min(ms, lengthMs)) / 1000) * 1000;
  audio.node.port.postMessage({type: 'seek', ms: positionMs});
}

// ---- Save as WAV, in a worker with an instance of its own
function saveWav() {
  const entry = playlist[current];
  if (!entry) return;
  const worker = new Worker('wav_worker.mjs', {type: 'module'});
  $('save').disabled = true;
  $('save-progress').hidden = false;
  $('save-progress').value = 0;
  $('save-status').textContent = `Rendering ${entry.name}\u2026`;
  worker.onmessage = (event) => {
    const message = event.data;
    if (message.type === 'progress') {
      $('save-progress').value = message.fraction;
      return;
    }
    worker.terminate();
    $('save').disabled = false;
    $('save-progress').hidden = true;
    if (message.type === 'error') {
      $('save-status').textContent = `Cannot save ${entry.name}: ${message.message}`;
      return;
    }
    const url = URL.createObjectURL(new Blob([message.wav], {type: 'audio/wav'}));
    const link = document.createElement('a');
    link.href = url;
    link.download = `${entry.name}.wav`;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    $('save-status').textContent = `Saved ${entry.name}.wav (${message.wav.byteLength} bytes)`;
  };
  worker.postMessage({wasm: wasmModule, name: entry.name, bytes: entry.bytes.slice().buffer});
}

// ---- Display, at the display's rate
let shownPosition = '';
let shownBlock = null;
function frame() {
  const position = `${formatTime(positionMs)} / ${formatTime(lengthMs)}`;
  if (position !== shownPosition) {
    shownPosition = position;
    $('position').textContent = position;
    if (document.activeElement !== $('seek')) $('seek').value = Math.floor(positionMs / 1000);
  }
  if (latestBlock !== shownBlock) {
    shownBlock = latestBlock;
    if (latestBlock) {
      showRegisters(latestBlock.registers);
      drawScope(latestBlock.samples, latestBlock.chips);
    } else {
      drawScope(null, 1);
    }
  }
  lendView();
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);

// ---- Controls
$('file-input').addEventListener('change', (event) => {
  addFiles([...event.target.files]);
  event.target.value = '';
});
$('folder-input').addEventListener('change', (event) => {
  addFiles([...event.target.files].sort((a, b) => a.webkitRelativePath.localeCompare(b.webkitRelativePath)));
  event.target.value = '';
});
$('play').addEventListener('click', togglePlay);
$('stop').addEventListener('click', stop);
$('next').addEventListener('click', () => next(1, false));
$('prev').addEventListener('click', () => next(-1, false));
$('seek').addEventListener('change', () => seek($('seek').value * 1000));
$('volume').addEventListener('input', () => { if (audio) audio.gain.gain.value = volume(); });
$('save').addEventListener('click', saveWav);

document.addEventListener('keydown', (event) => {
  // The volume slider keeps its own arrow keys; the seek bar's move the song by 10 s.
  if (event.target instanceof HTMLInputElement && event.target.id !== 'seek') return;
  const actions = {
    ' ': togglePlay,
    ArrowLeft: () => seek(positionMs - 10000),
    ArrowRight: () => seek(positionMs + 10000),
    n: () => next(1, false),
    p: () => next(-1, false),
  };
  const action = actions[event.key];
  if (!action || event.ctrlKey || event.metaKey || event.altKey) return;
  event.preventDefault();
  action();
});

if ('mediaSession' in navigator) {
  const handlers = {
    play: () => { if (!playing) togglePlay(); },
    pause: () => { if (playing) togglePlay(); },
    stop,
    previoustrack: () => next(-1, false),
    nexttrack: () => next(1, false),
    seekbackward: () => seek(positionMs - 10000),
    seekforward: () => seek(positionMs + 10000),
    seekto: (details) => seek(details.seekTime * 1000),
  };
  for (const [action, handler] of Object.entries(handlers)) {
    try {
      navigator.mediaSession.setActionHandler(action, handler);
    } catch {
      // an action this browser does not offer
    }
  }
}

// ---- Dropping files and folders
async function filesOfEntry(entry) {
  if (entry.isFile) return [await new Promise((resolve, reject) => entry.file(resolve, reject))];
  const reader = entry.createReader();
  const children = [];
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (batch.length === 0) break;
    children.push(...batch);
  }
  children.sort((a, b) => a.name.localeCompare(b.name));
  const files = [];
  for (const child of children) files.push(...(await filesOfEntry(child)));
  return files;
}

let dragDepth = 0;
document.addEventListener('dragenter', (event) => {
  event.preventDefault();
  ++dragDepth;
  $('drop-zone').hidden = false;
});
document.addEventListener('dragleave', () => {
  if (--dragDepth <= 0) $('drop-zone').hidden = true;
});
document.addEventListener('dragover', (event) => event.preventDefault());
document.addEventListener('drop', async (event) => {
  event.preventDefault();
  dragDepth = 0;
  $('drop-zone').hidden = true;
  const entries = [...event.dataTransfer.items].map((item) => item.webkitGetAsEntry?.()).filter(Boolean);
  if (entries.length === 0) {
    addFiles([...event.dataTransfer.files]);
    return;
  }
  const files = [];
  for (const entry of entries) {
    try {
      files.push(...(await filesOfEntry(entry)));
    } catch {
      // a folder the browser would not read: its files are left out
    }
  }
  addFiles(files);
});

// ---- The test hook, present only with ?test in the address
if (testHook) {
  window.kelmarTest = {
    state: () => ({
      current, playing, loaded, positionMs, lengthMs,
      audioTime: audio ? audio.context.currentTime : 0,
      sampleRate: audio ? audio.context.sampleRate : 0,
      blockFrame: latestBlock ? latestBlock.frame : -1,
      blockPositionMs: latestBlock ? latestBlock.positionMs : -1,
      registers: latestBlock ? latestBlock.registers : null,
    }),
    // Every frame the worklet played since the song's load or last seek, as base64.
    collected: () => new Promise((resolve) => {
      audio.pending.set('collected', (message) => {
        let text = '';
        for (let i = 0; i < message.bytes.length; i += 0x8000) {
          text += String.fromCharCode(...message.bytes.subarray(i, i + 0x8000));
        }
        resolve({positionMs: message.positionMs, seekTargetMs: message.seekTargetMs,
                 blocksBeforeSeek: message.blocksBeforeSeek, base64: btoa(text)});
      });
      audio.node.port.postMessage({type: 'collected'});
    }),
  };
}
document.body.dataset.ready = 'true';
