// The player page: playlist, transport, repeat and shuffle, keyboard and media keys, the probe
// for titles and lengths, what is kept across reloads, a song named in the address, the voices
// heard (muted and soloed from the channel strips and keys 1-8), "Save as WAV" and "Save stems".
import {AudioGraph} from './audio_graph.mjs';
import {VIEW_BYTES, VIEW_REGISTERS_AT, viewVoice} from './block_view.mjs';
import {buildStrips, drawScope, drawVoiceScopes, showHeard, showRegisters} from './channel_view.mjs';
import {newEngine, OPEN_ERRORS, registerValues, SAMPLE_RATE} from './engine.mjs';
import {LibraryStore} from './library_store.mjs';
import {playable, PlayOrder, REPEAT_MODES} from './play_order.mjs';
import {isRowDrag, PlaylistView} from './playlist_view.mjs';
import {cutNotice} from './song_end.mjs';
import {songTitle} from './song_title.mjs';
import {songFromAddress} from './address_song.mjs';
import {allVoices, mutedText, soloVoice, toggleVoice} from './voice_mask.mjs';

const $ = (id) => document.getElementById(id);
const parameters = new URLSearchParams(location.search);
const testHook = parameters.has('test');
// The test hook may ask for another rate, to exercise the resampling of other devices.
const contextRate = testHook && parameters.has('rate') ? Number(parameters.get('rate')) : SAMPLE_RATE;
const PAGE_TITLE = document.title;
const DEFAULT_VOLUME = 80;

const wasmModule = await WebAssembly.compile(await (await fetch('kelmar_engine.wasm')).arrayBuffer());
// The probe: titles and lengths for the playlist, from songs of the page's own instance that
// never play.
const probe = await newEngine(wasmModule);
// The file chooser offers the engine's own file types.
$('file-input').accept = probe.fileTypes();
const store = new LibraryStore();
const order = new PlayOrder();

const playlist = [];  // {id, name, bytes, title, format, chips, fpj, lengthMs, error, row}
let nextEntryId = 1;
let current = null;  // the entry playing, paused or chosen
let loadId = 0;  // the id of the worklet's latest load; its messages carry it
let playing = false;  // a song is loaded in the worklet and not paused
let loaded = false;
let repeat = 'off';
let latestBlock = null;  // {frame, positionMs, registers, bytes (the view buffer's), sampleCount, chips}
let heldView = null;  // the view buffer while the page has it (see lendView)
let viewMade = false;
let positionMs = 0;
let lengthMs = 0;
let seeking = false;
let startWhenAllowed = null;  // a play that waits for the browser to allow sound
// The voices heard, bit v for voice v, of the song they were chosen for: a song started again
// keeps them, another song starts with every voice heard.
let heard = 0;
let heardEntry = null;
let workletHeard = -1;  // for the test hook: the voices the worklet's engine last said it hears

function formatTime(ms) {
  const seconds = Math.floor(ms / 1000);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

function notice(text) {
  $('notice').textContent = text;
  $('notice').hidden = !text;
}

const audio = new AudioGraph({
  wasmModule, testHook, rate: contextRate, volume, onNotice: notice,
  onMessage: (message) => onWorkletMessage(message),
});

function volume() {
  const v = $('volume').value / 100;
  return v * v;
}

// The one view buffer goes back and forth: the worklet fills it with the block that starts
// playing and posts it; the page gives it back once it has drawn that block, so the worklet
// posts at the display's rate at most and makes nothing new for it. While the page is hidden
// (no frames are drawn), it goes back four times a second, for the position.
function lendView() {
  if (!heldView || !audio.graph) return;
  // A block not drawn yet keeps a copy of its samples, for when the page shows again.
  if (latestBlock && latestBlock !== shownBlock && latestBlock.bytes.buffer === heldView.buffer) {
    latestBlock.bytes = latestBlock.bytes.slice();
  }
  audio.post({type: 'view', bytes: heldView}, [heldView.buffer]);
  heldView = null;
}
setInterval(() => { if (document.hidden) lendView(); }, 250);

function onWorkletMessage(message) {
  if (message.type === 'view') {
    heldView = message.bytes;  // the buffer comes back whatever song it was for
    if (message.id !== loadId) return;
    latestBlock = {frame: message.frame, positionMs: message.positionMs, chips: message.chips,
                   registers: registerValues(message.bytes, VIEW_REGISTERS_AT),
                   bytes: message.bytes, sampleCount: message.sampleCount};
    if (!seeking) positionMs = message.positionMs;
    return;
  }
  if (message.type === 'collected') {
    const resolve = pendingCollected;
    pendingCollected = null;
    if (resolve) resolve(message);
    return;
  }
  if (message.id !== loadId) return;  // of a song asked for before the one playing now
  switch (message.type) {
    case 'loaded':
      loaded = true;
      positionMs = message.positionMs;
      break;
    case 'failed':
      markError(current, OPEN_ERRORS[message.result]);
      view.refresh();
      advance(1, true);
      break;
    case 'voices':
      workletHeard = message.heard;
      break;
    case 'seeked':
      seeking = false;
      positionMs = message.positionMs;
      latestBlock = null;
      break;
    case 'error':
      notice(`Cannot play: ${message.message}`);
      stop();
      break;
    case 'ended':
      if (testHook) ends.push({cut: message.cut, frames: message.frames});
      if (message.cut) {
        positionMs = lengthMs;
        notice(cutNotice(current.name, current.lengthMs));
      }
      loaded = false;
      advance(1, true);
      break;
  }
}
let pendingCollected = null;
const ends = [];  // for the test hook: how each song ended

// ---- Playlist
const view = new PlaylistView($('playlist'), {
  play: (entry) => { if (playable(entry)) play(entry); },
  remove: (entry) => removeEntries([entry]),
  move: (entry, to) => moveEntry(entry, to),
});
view.entries = playlist;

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
// the first is still being read. Each is {name, read()} with read() giving its bytes.
let adding = Promise.resolve();
function addSongs(songs, {keep = true, startIfIdle = true} = {}) {
  const added = adding.then(() => addInOrder(songs, keep, startIfIdle));
  adding = added.catch(() => []);
  return added;
}

const addFiles = (files) => addSongs(files.map((file) => ({name: file.name, read: () => file.arrayBuffer()})));

async function addInOrder(songs, keep, startIfIdle) {
  const entries = [];
  for (const song of songs) {
    const entry = {id: song.id || nextEntryId, name: song.name, bytes: null, error: ''};
    nextEntryId = Math.max(nextEntryId, entry.id) + 1;
    playlist.push(entry);
    view.addRow(entry);
    entries.push(entry);
    await probeEntry(entry, song);
    order.added(entry, current);
    if (keep) store.addSong(entry);
  }
  view.refresh();
  saveState();
  enableSaving(!!current);
  // Songs opened while nothing plays start playing, the first of them that can.
  const first = entries.find(playable);
  if (startIfIdle && !playing && first) play(first);
  return entries;
}

async function probeEntry(entry, song) {
  // The extension first, so that a file of another kind is never read.
  if (probe.open(entry.name, new Uint8Array(0), true) === 1) {
    markError(entry, OPEN_ERRORS[1]);
    return;
  }
  try {
    entry.bytes = new Uint8Array(await song.read());
  } catch {
    markError(entry, OPEN_ERRORS[3]);
    return;
  }
  const result = probe.open(entry.name, entry.bytes, true);
  if (result !== 0) {
    markError(entry, OPEN_ERRORS[result]);
    return;
  }
  Object.assign(entry, probe.info());
  probe.close();
  entry.title = songTitle(entry, entry.name);
  entry.row.querySelector('.song-title').textContent = entry.title;  // text, never markup
  const meta = entry.row.querySelector('.meta');
  meta.textContent = `${entry.name} \u00b7 ${formatTime(entry.lengthMs)}`;
  meta.dataset.lengthMs = entry.lengthMs;
}

function removeEntries(entries) {
  for (const entry of entries) {
    const at = playlist.indexOf(entry);
    if (at < 0) continue;
    if (entry === current) {
      stop();
      current = null;
      showSong(null);
    }
    view.removeRow(entry);
    playlist.splice(at, 1);
  }
  store.removeSongs(entries.map((e) => e.id));
  view.refresh();
  saveState();
}

function moveEntry(entry, to) {
  const from = playlist.indexOf(entry);
  if (from < 0 || to === from) return;
  playlist.splice(from, 1);
  playlist.splice(Math.max(0, Math.min(to, playlist.length)), 0, entry);
  view.refresh();
  saveState();
}

// ---- Transport

// Moves to the next (or previous) song of the order and starts it; when the order ends after a
// song ended, playback stops there.
function advance(step, fromEnd) {
  const target = order.next(playlist, current, {step, repeat, fromEnd});
  if (target) {
    play(target);
    return;
  }
  if (fromEnd) {
    stop();
    positionMs = 0;
  }
}

// Previous: the song playing from its start when more than 3 s of it played, else the one
// before it.
function previous() {
  if (current && (loaded || playing) && positionMs > 3000) {
    play(current);
    return;
  }
  const target = order.next(playlist, current, {step: -1, repeat});
  if (target) play(target);
  else if (current) play(current);
}

function showSong(entry) {
  view.setCurrent(entry);
  $('title').textContent = entry ? entry.title : 'No song';
  $('details').textContent = entry ? describe(entry) : '';
  $('seek').max = entry ? Math.floor(entry.lengthMs / 1000) : 0;
  lengthMs = entry ? entry.lengthMs : 0;
  enableSaving(!!entry);
  document.title = entry ? `${entry.title} (${entry.format.toUpperCase()}) \u00b7 kelmar` : PAGE_TITLE;
  if ('mediaSession' in navigator) {
    navigator.mediaSession.metadata = entry ? new MediaMetadata({
      title: entry.title,
      artist: entry.format === 'tmc' ? 'TMC, two POKEY chips' : 'MPT, one POKEY chip',
      album: entry.name,
    }) : null;
  }
}

async function play(entry, startMs = 0) {
  startWhenAllowed = null;
  current = entry;
  loaded = false;
  latestBlock = null;
  positionMs = startMs;
  showSong(entry);
  showVoicesOf(entry);
  saveState();
  const id = ++loadId;
  let graph;
  try {
    graph = await audio.ensure();
    if (graph.context.state !== 'running') {
      // A browser lets a page start sound only after a click or a key: until then the song
      // waits, and the page says what to do.
      await Promise.race([graph.context.resume(), new Promise((resolve) => setTimeout(resolve, 500))]);
    }
  } catch (error) {
    if (id !== loadId) return;
    notice(`Cannot start playing: ${error.message || error}`);
    setPlaying(false);
    return;
  }
  if (!viewMade) {
    viewMade = true;
    heldView = new Uint8Array(VIEW_BYTES);
    lendView();
  }
  if (id !== loadId) return;  // another song was asked for meanwhile
  if (graph.context.state !== 'running') {
    startWhenAllowed = () => {
      graph.context.resume().then(() => { if (id === loadId) startLoad(entry, id, startMs); });
    };
    notice('Press Play or any key to start the sound: the browser waits for you before a page plays.');
    setPlaying(false);
    return;
  }
  startLoad(entry, id, startMs);
}

function startLoad(entry, id, startMs) {
  if ($('notice').textContent.startsWith('Press Play')) notice('');
  audio.post({type: 'load', id, name: entry.name, bytes: entry.bytes.slice().buffer, startMs, heard});
  setPlaying(true);
}

// The first click or key the page gets starts a play that waits for one.
for (const type of ['pointerdown', 'keydown']) {
  document.addEventListener(type, () => {
    if (!startWhenAllowed) return;
    const start = startWhenAllowed;
    startWhenAllowed = null;
    start();
  }, {capture: true});
}

function setPlaying(value) {
  playing = value;
  $('play').querySelector('path').setAttribute('d', value ? 'M6 4h4v16H6zM14 4h4v16h-4z' : 'M7 4v16l13-8z');
  $('play').setAttribute('aria-label', value ? 'Pause' : 'Play');
  if ('mediaSession' in navigator) navigator.mediaSession.playbackState = value ? 'playing' : 'paused';
}

function togglePlay() {
  if (!current) {
    advance(1, false);
    return;
  }
  if (!loaded) {
    if (!playing && playable(current)) play(current, positionMs < lengthMs ? positionMs : 0);
    return;
  }
  audio.post({type: 'pause', paused: playing});
  setPlaying(!playing);
}

function stop() {
  ++loadId;
  audio.post({type: 'stop'});
  loaded = false;
  seeking = false;
  latestBlock = null;
  positionMs = 0;
  setPlaying(false);
  saveState();
}

// Through the engine's seek: to the whole second, as in the desktop player.
function seek(ms) {
  const target = Math.floor(Math.max(0, Math.min(ms, lengthMs)) / 1000) * 1000;
  if (!loaded) {
    if (current && playable(current)) play(current, target);
    return;
  }
  seeking = true;
  positionMs = target;
  audio.post({type: 'seek', id: loadId, ms: positionMs});
}

function setRepeat(mode) {
  repeat = mode;
  const button = $('repeat');
  button.dataset.mode = mode;
  button.setAttribute('aria-label', `Repeat: ${mode}`);
  button.title = `Repeat ${mode === 'off' ? 'off' : mode === 'all' ? 'the playlist' : 'this song'} (r)`;
  button.setAttribute('aria-pressed', mode === 'off' ? 'false' : 'true');
  button.querySelector('.mode').textContent = mode === 'one' ? '1' : '';
}

function setShuffle(on) {
  order.setShuffle(on, playlist, current);
  $('shuffle').setAttribute('aria-pressed', on ? 'true' : 'false');
}

// ---- What is kept across reloads
let savedState = '';
function saveState() {
  const state = {order: playlist.map((e) => e.id), currentId: current ? current.id : null,
                 positionMs: Math.floor(positionMs), volume: Number($('volume').value), repeat,
                 shuffle: order.shuffle};
  const text = JSON.stringify(state);
  if (text === savedState) return;
  savedState = text;
  store.saveState(state);
}
setInterval(() => { if (playing) saveState(); }, 2000);
addEventListener('pagehide', saveState);

async function restore() {
  const kept = await store.load();
  if (!kept) return;
  const {songs, state} = kept;
  $('volume').value = state.volume ?? DEFAULT_VOLUME;
  audio.setVolume(volume());
  setRepeat(REPEAT_MODES.includes(state.repeat) ? state.repeat : 'off');
  const entries = await addSongs(songs.map((s) => ({id: s.id, name: s.name, read: async () => {
    if (!s.bytes) throw new Error('not kept');
    return s.bytes;
  }})), {keep: false, startIfIdle: false});
  const chosen = entries.find((e) => e.id === state.currentId);
  if (chosen && playable(chosen)) {
    current = chosen;
    showSong(chosen);
    showVoicesOf(chosen);
    positionMs = Math.min(state.positionMs || 0, chosen.lengthMs);
  }
  if (state.shuffle) setShuffle(true);
  saveState();
}

async function forget() {
  stop();
  removeEntries([...playlist]);
  current = null;
  showSong(null);
  $('volume').value = DEFAULT_VOLUME;
  audio.setVolume(volume());
  setRepeat('off');
  setShuffle(false);
  notice('');
  await store.forget();
  savedState = '';
  $('save-status').textContent = 'The playlist and the settings are forgotten.';
}

// ---- The voices heard

// The strips of the entry's voices, each voice heard unless the entry is the one the voices
// were chosen for.
function showVoicesOf(entry) {
  if (entry !== heardEntry) {
    heardEntry = entry;
    heard = allVoices(4 * entry.chips);
  }
  buildStrips(entry.chips, setVoice);
  showHeard(heard);
}

// A click on voice v's strip (solo: Alt or Shift held), or its key: the worklet hears it at
// the next block it renders.
function setVoice(voice, solo) {
  if (!current || current !== heardEntry) return;
  const count = 4 * current.chips;
  heard = solo ? soloVoice(heard, voice, count) : toggleVoice(heard, voice, count);
  showHeard(heard);
  audio.post({type: 'voices', id: loadId, heard});
}

// ---- Save as WAV and Save stems, in a worker with an instance of its own (one worker per
// render), with the voices heard when it is asked for
function enableSaving(on) {
  $('save').disabled = !on;
  $('save-stems').disabled = !on;
}

function saveWav(stems) {
  const entry = current;
  if (!entry || !playable(entry)) return;
  const worker = new Worker('wav_worker.mjs', {type: 'module'});
  enableSaving(false);
  $('save-progress').hidden = false;
  $('save-progress').value = 0;
  $('save-status').textContent = `Rendering ${entry.name}\u2026`;
  const finish = (text) => {
    worker.terminate();
    enableSaving(true);
    $('save-progress').hidden = true;
    $('save-status').textContent = text;
  };
  worker.onerror = (event) => {
    event.preventDefault();
    finish(`Cannot save ${entry.name}: the renderer stopped (${event.message || 'it could not start'})`);
  };
  worker.onmessageerror = () => finish(`Cannot save ${entry.name}: the rendered file did not arrive`);
  worker.onmessage = (event) => {
    const message = event.data;
    if (message.type === 'progress') {
      $('save-progress').value = message.fraction;
      return;
    }
    if (message.type === 'error') {
      finish(`Cannot save ${entry.name}: ${message.message}`);
      return;
    }
    const fileName = stems ? `${entry.name}.stems.zip` : `${entry.name}.wav`;
    const type = stems ? 'application/zip' : 'audio/wav';
    const url = URL.createObjectURL(new Blob(message.parts, {type}));
    const link = document.createElement('a');
    link.href = url;
    link.download = fileName;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    const muted = mutedText(message.heard, message.voiceNames);
    finish(`Saved ${fileName} (${message.bytes} bytes${muted ? `; ${muted}` : ''})` +
           (message.cut ? `; ${cutNotice(entry.name, message.lengthMs)}` : ''));
  };
  const asked = entry === heardEntry ? heard : allVoices(4 * entry.chips);
  worker.postMessage({wasm: wasmModule, name: entry.name, bytes: entry.bytes.slice().buffer, heard: asked, stems});
}

// ---- Display, at the display's rate
let shownPosition = '';
let shownBlock = null;
function frame() {
  const position = `${formatTime(positionMs)} / ${formatTime(lengthMs)}`;
  if (position !== shownPosition) {
    shownPosition = position;
    $('position').textContent = position;
    const seekBar = $('seek');
    if (document.activeElement !== seekBar) seekBar.value = Math.floor(positionMs / 1000);
    seekBar.setAttribute('aria-valuetext', `${formatTime(seekBar.value * 1000)} of ${formatTime(lengthMs)}`);
  }
  if (latestBlock !== shownBlock) {
    shownBlock = latestBlock;
    if (latestBlock) {
      const {bytes, chips, sampleCount} = latestBlock;
      showRegisters(latestBlock.registers);
      drawScope(new Int16Array(bytes.buffer, bytes.byteOffset, sampleCount), chips);
      drawVoiceScopes((v) => viewVoice(bytes, v, sampleCount / chips), sampleCount / chips);
    } else {
      drawScope(null, 1);
      drawVoiceScopes(null, 0);
    }
  }
  lendView();
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);

// ---- Controls
$('open-files').addEventListener('click', () => $('file-input').click());
$('open-folder').addEventListener('click', () => $('folder-input').click());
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
$('next').addEventListener('click', () => advance(1, false));
$('prev').addEventListener('click', previous);
$('seek').addEventListener('change', () => seek($('seek').value * 1000));
$('seek').addEventListener('input', () => {
  const seekBar = $('seek');
  seekBar.setAttribute('aria-valuetext', `${formatTime(seekBar.value * 1000)} of ${formatTime(lengthMs)}`);
});
$('volume').addEventListener('input', () => {
  audio.setVolume(volume());
  saveState();
});
$('repeat').addEventListener('click', () => {
  setRepeat(REPEAT_MODES[(REPEAT_MODES.indexOf(repeat) + 1) % REPEAT_MODES.length]);
  saveState();
});
$('shuffle').addEventListener('click', () => {
  setShuffle(!order.shuffle);
  saveState();
});
$('save').addEventListener('click', () => saveWav(false));
$('save-stems').addEventListener('click', () => saveWav(true));
$('clear').addEventListener('click', () => removeEntries([...playlist]));
$('forget').addEventListener('click', forget);

document.addEventListener('keydown', (event) => {
  // Buttons keep Space and Enter, the volume slider its arrows; the seek bar's arrows move the
  // song by 10 s.
  const target = event.target;
  if (target instanceof HTMLButtonElement && (event.key === ' ' || event.key === 'Enter')) return;
  if (target instanceof HTMLInputElement && target.id !== 'seek') return;
  // Keys 1-8 mute and unmute voices 1-8 (L1-R4 for two chips); with Shift, that voice alone.
  const digit = /^(?:Digit|Numpad)([1-8])$/.exec(event.code);
  if (digit && !event.ctrlKey && !event.metaKey && !event.altKey) {
    event.preventDefault();
    setVoice(Number(digit[1]) - 1, event.shiftKey);
    return;
  }
  const actions = {
    ' ': togglePlay,
    ArrowLeft: () => seek(positionMs - 10000),
    ArrowRight: () => seek(positionMs + 10000),
    n: () => advance(1, false),
    p: previous,
    r: () => $('repeat').click(),
    s: () => $('shuffle').click(),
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
    previoustrack: previous,
    nexttrack: () => advance(1, false),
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
  if (isRowDrag(event)) return;
  event.preventDefault();
  ++dragDepth;
  $('drop-zone').hidden = false;
});
document.addEventListener('dragleave', (event) => {
  if (isRowDrag(event)) return;
  if (--dragDepth <= 0) $('drop-zone').hidden = true;
});
document.addEventListener('dragover', (event) => event.preventDefault());
document.addEventListener('drop', async (event) => {
  event.preventDefault();
  if (isRowDrag(event)) return;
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
      current: playlist.indexOf(current), playing, loaded, positionMs, lengthMs, repeat,
      shuffle: order.shuffle,
      audioTime: audio.graph ? audio.graph.context.currentTime : 0,
      sampleRate: audio.graph ? audio.graph.context.sampleRate : 0,
      blockFrame: latestBlock ? latestBlock.frame : -1,
      blockPositionMs: latestBlock ? latestBlock.positionMs : -1,
      registers: latestBlock ? latestBlock.registers : null,
      heard, workletHeard,
    }),
    // How the songs played ended: {cut, frames played since the load or last seek}.
    ends: () => ends,
    // Every frame the worklet played since the song's load or last seek, as base64.
    collected: () => new Promise((resolve) => {
      pendingCollected = (message) => {
        let text = '';
        for (let i = 0; i < message.bytes.length; i += 0x8000) {
          text += String.fromCharCode(...message.bytes.subarray(i, i + 0x8000));
        }
        resolve({positionMs: message.positionMs, seekTargetMs: message.seekTargetMs,
                 blocksBeforeSeek: message.blocksBeforeSeek, base64: btoa(text)});
      };
      audio.post({type: 'collected'});
    }),
  };
}

setRepeat('off');
await restore();
// A song named in the address joins the playlist and plays.
const fromAddress = songFromAddress(location);
if (fromAddress.error) {
  notice(fromAddress.error);
} else if (fromAddress.url) {
  const [entry] = await addSongs([{name: fromAddress.name, read: async () => {
    const response = await fetch(fromAddress.url);
    if (!response.ok) throw new Error(`${response.status}`);
    return response.arrayBuffer();
  }}], {startIfIdle: false});
  if (playable(entry)) play(entry);
  else notice(`${fromAddress.name}: ${entry.error}`);
}
document.body.dataset.ready = 'true';
