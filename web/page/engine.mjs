// The engine in WebAssembly, and the one place that talks to it: a thin JavaScript face on the
// C exports of engine_binding.cpp, used alike by the page's probe, the audio worklet, the WAV
// worker and the Node tools. Each realm (the page, the worklet, a worker, a Node process) makes
// one instance of a compiled module, at its first song, and every song after that is a song of
// its own in that instance's memory, with a fresh generator of its own: so each song's bytes
// equal `kelmar render`'s however many songs the instance plays before it or beside it.
import createKelmarEngine from './kelmar_engine.mjs';

// web_Open's results in words, as the playlist shows them.
export const OPEN_ERRORS = ['', 'unrecognised extension', 'not a TMC/MPT song', 'cannot read file',
                            'out of memory'];
const OUT_OF_MEMORY = 4;

export const SAMPLE_RATE = 44100;

// The largest block in bytes (the binding's kMaxBlockBytes, which it checks against this
// figure when it is built: 576 frames of two 16-bit channels).
export const MAX_BLOCK_BYTES = 576 * 2 * 2;

// Each voice alone in a block: the binding's voices, 576 16-bit samples each, one voice after
// another (voice v is channel v % 4 + 1 of chip v / 4: L1-L4 and R1-R4, or 1-4).
export const MAX_VOICES = 8;
export const MAX_VOICE_BYTES = MAX_VOICES * 576 * 2;
export const ALL_VOICES = 0xff;

// The register bytes of one player call as the binding lays them out (its size checked there
// too): the chip count, AUDCTL of both chips, then AUDF and AUDC of the eight channels.
export const REGISTER_BYTES = 19;

// Those bytes (from `offset` in `bytes`) as the channel view reads them.
export function registerValues(bytes, offset = 0) {
  const chips = bytes[offset];
  return {
    chips,
    audctl: [bytes[offset + 1], bytes[offset + 2]],
    audf: Array.from(bytes.subarray(offset + 3, offset + 3 + 4 * chips)),
    audc: Array.from(bytes.subarray(offset + 11, offset + 11 + 4 * chips)),
  };
}

// A WebAssembly.Module compiled from the engine's bytes, for engineInstance and newEngine.
export function compileEngine(bytes) {
  return new WebAssembly.Module(bytes);
}

// The name's UTF-8 bytes, as the binding takes them (TextEncoder is missing in worklets).
function utf8(text) {
  return Uint8Array.from(unescape(encodeURIComponent(text)), (c) => c.charCodeAt(0));
}

function readLatin1(heap, pointer) {
  let text = '';
  for (let i = pointer; heap[i] !== 0; ++i) text += String.fromCharCode(heap[i]);
  return text;
}

// This realm's instance of each compiled module, as a promise; one that failed to come is
// tried again at the next song.
const instances = new WeakMap();

// The realm's one instance of the compiled module (made at the first call).
export function engineInstance(wasmModule) {
  let instance = instances.get(wasmModule);
  if (instance === undefined) {
    instance = createKelmarEngine({
      // From the compiled module, so the loader never fetches anything itself. Asynchronous:
      // browsers refuse to instantiate a module of this size synchronously on the main thread.
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(wasmModule, imports).then((made) => receive(made, wasmModule));
        return {};
      },
      print() {},
      printErr() {},
    });
    instances.set(wasmModule, instance);
    instance.catch(() => instances.delete(wasmModule));
  }
  return instance;
}

// A song in the realm's instance of the module, with nothing open yet. It can open one song
// after another; close() frees what the open one holds in the instance.
export async function newEngine(wasmModule) {
  const m = await engineInstance(wasmModule);
  const mostSongBytes = m._web_MostSongBytes();
  let song = 0;  // the song's handle in the instance while one is open, else 0
  // Views of the song's block and register bytes in the instance's memory, made again only
  // when the song or the memory changes (the memory grows as other songs need it), so that
  // the audio thread's copies make no object.
  let memory = null;
  let blockView = null;
  let voiceView = null;
  let registerView = null;
  function refreshViews() {
    if (memory === m.HEAPU8.buffer) return;
    memory = m.HEAPU8.buffer;
    blockView = new Uint8Array(memory, m._web_Block(song), song ? MAX_BLOCK_BYTES : 0);
    voiceView = new Uint8Array(memory, m._web_VoiceBlocks(song), song ? MAX_VOICE_BYTES : 0);
    registerView = new Uint8Array(memory, m._web_Registers(song), REGISTER_BYTES);
  }
  // Copies `bytes` into the instance; returns their address, 0 when the memory cannot grow.
  function store(bytes, terminate) {
    const pointer = m._web_Alloc(bytes.length + (terminate ? 1 : 0));
    if (pointer === 0) return 0;
    m.HEAPU8.set(bytes, pointer);
    if (terminate) m.HEAPU8[pointer + bytes.length] = 0;
    return pointer;
  }
  function close() {
    if (song !== 0) m._web_DeleteSong(song);
    song = 0;
    memory = null;
  }
  return {
    // The instance, the same for every song of this realm and module.
    instance: m,
    // The extensions of the song files, from the engine's table of formats, as a file input's
    // accept list (".tmc,.tm8,.mpt").
    fileTypes() {
      return readLatin1(m.HEAPU8, m._web_FileTypes());
    },
    // name: the file's own name (for MPT it is the title); bytes: a Uint8Array. Closes the
    // song open before. Returns 0 when opened, else an index into OPEN_ERRORS.
    open(name, bytes, playerOnly = false) {
      close();
      song = m._web_NewSong();
      if (song === 0) return OUT_OF_MEMORY;
      // A file past the largest song is refused by its size alone, so no more of it is copied.
      const taken = bytes.length > mostSongBytes ? bytes.subarray(0, mostSongBytes + 1) : bytes;
      const namePointer = store(utf8(name), true);
      const dataPointer = namePointer === 0 ? 0 : store(taken, false);
      const result = dataPointer === 0 ? OUT_OF_MEMORY
                                       : m._web_Open(song, namePointer, dataPointer, taken.length,
                                                     playerOnly ? 1 : 0);
      m._web_Free(dataPointer);
      m._web_Free(namePointer);
      if (result !== 0) close();
      return result;
    },
    info() {
      const chips = m._web_Chips(song);
      return {
        format: readLatin1(m.HEAPU8, m._web_Format(song)),
        chips,
        voices: 4 * chips,
        fpj: m._web_Fpj(song),
        title: readLatin1(m.HEAPU8, m._web_Title(song)),
        lengthMs: m._web_LengthMs(song),
      };
    },
    // The next block of the heard voices as 16-bit little-endian interleaved samples: a view
    // into the instance's memory, valid until the next call on any song of the instance; empty
    // at the end of the song. With `withVoices`, voiceBlock() then gives each voice alone.
    nextBlock(withVoices = false) {
      const bytes = m._web_NextBlock(song, withVoices ? 1 : 0);
      return new Uint8Array(m.HEAPU8.buffer, m._web_Block(song), bytes);
    },
    // Voice v alone in the block nextBlock(true) rendered last: `frames` 16-bit samples, a view
    // valid as long as that block's.
    voiceBlock(v, frames) {
      return new Int16Array(m.HEAPU8.buffer, m._web_VoiceBlocks(song) + v * 576 * 2, frames);
    },
    // The next block copied into `into`, a Uint8Array of MAX_BLOCK_BYTES at least (the bytes
    // past a short block are overwritten too), and, when `voicesInto` (MAX_VOICE_BYTES at
    // least) is given, each voice alone into it, rendered in the same pass; returns the
    // block's size in bytes, 0 at the end of the song, when both are left as they were.
    nextBlockInto(into, voicesInto = null) {
      const bytes = m._web_NextBlock(song, voicesInto ? 1 : 0);
      refreshViews();
      if (bytes > 0) {
        into.set(blockView);
        if (voicesInto) voicesInto.set(voiceView);
      }
      return bytes;
    },
    // The voices heard from the next block on, bit v for voice v (ALL_VOICES for every one);
    // returns those of the song's own voices that are heard.
    setVoices(heard) {
      return m._web_SetVoices(song, heard);
    },
    // The song's voice names, as the library gives them ("L1" ... "R4", or "1" ... "4").
    voiceNames() {
      const names = [];
      for (let v = 0; v < 4 * m._web_Chips(song); ++v) names.push(readLatin1(m.HEAPU8, m._web_VoiceName(song, v)));
      return names;
    },
    // To the whole second at or before targetMs; returns the position reached in ms.
    seekMs(targetMs) {
      return m._web_SeekMs(song, Math.max(0, Math.floor(targetMs)));
    },
    // The register bytes of the last player call (see REGISTER_BYTES), copied into `into` at
    // `offset`.
    registersInto(into, offset = 0) {
      m._web_Registers(song);
      refreshViews();
      into.set(registerView, offset);
    },
    close,
  };
}
