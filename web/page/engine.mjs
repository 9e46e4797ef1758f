// The engine in one WebAssembly instance: a thin JavaScript face on the C exports of
// engine_binding.cpp, used alike by the page's probe, the audio worklet, the WAV worker and
// the Node tools. Each call of newEngine makes a fresh instance (one song per instance).
import createKelmarEngine from './kelmar_engine.mjs';

// web_Open's results in words, as the playlist shows them.
export const OPEN_ERRORS = ['', 'unrecognised extension', 'not a TMC/MPT song', 'cannot read file'];

export const SAMPLE_RATE = 44100;

// The largest block in bytes (the binding's kMaxBlockBytes, which it checks against this
// figure when it is built: 576 frames of two 16-bit channels).
export const MAX_BLOCK_BYTES = 576 * 2 * 2;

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

// A WebAssembly.Module compiled from the engine's bytes, shared by every instance made here.
export function compileEngine(bytes) {
  return new WebAssembly.Module(bytes);
}

// The name's UTF-8 bytes, as the file system takes them (TextEncoder is missing in worklets).
function utf8(text) {
  return Uint8Array.from(unescape(encodeURIComponent(text)), (c) => c.charCodeAt(0));
}

function readLatin1(heap, pointer) {
  let text = '';
  for (let i = pointer; heap[i] !== 0; ++i) text += String.fromCharCode(heap[i]);
  return text;
}

export async function newEngine(wasmModule) {
  const m = await createKelmarEngine({
    // From the compiled module, so the loader never fetches anything itself. Asynchronous:
    // browsers refuse to instantiate a module of this size synchronously on the main thread.
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(wasmModule, imports).then((instance) => receive(instance, wasmModule));
      return {};
    },
    print() {},
    printErr() {},
  });
  const block = m._web_Block();
  // Views of the block and the register bytes in the instance's memory, made again only when
  // the memory grows, so that the audio thread's copies make no object.
  let memory = null;
  let blockView = null;
  let registerView = null;
  function refreshViews() {
    if (memory === m.HEAPU8.buffer) return;
    memory = m.HEAPU8.buffer;
    blockView = new Uint8Array(memory, block, MAX_BLOCK_BYTES);
    registerView = new Uint8Array(memory, m._web_Registers(), REGISTER_BYTES);
  }
  return {
    // name: the file's own name (for MPT it is the title); bytes: a Uint8Array.
    // Returns 0 when opened, else an index into OPEN_ERRORS.
    open(name, bytes, playerOnly = false) {
      const nameBytes = utf8(name);
      const namePointer = m._web_Alloc(nameBytes.length + 1);
      const dataPointer = m._web_Alloc(bytes.length);
      m.HEAPU8.set(nameBytes, namePointer);
      m.HEAPU8[namePointer + nameBytes.length] = 0;
      m.HEAPU8.set(bytes, dataPointer);
      const result = m._web_Open(namePointer, dataPointer, bytes.length, playerOnly ? 1 : 0);
      m._web_Free(dataPointer);
      m._web_Free(namePointer);
      return result;
    },
    info() {
      return {
        format: readLatin1(m.HEAPU8, m._web_Format()),
        chips: m._web_Chips(),
        fpj: m._web_Fpj(),
        title: readLatin1(m.HEAPU8, m._web_Title()),
        lengthMs: m._web_LengthMs(),
      };
    },
    // The next block as 16-bit little-endian interleaved samples: a view into the instance's
    // memory, valid until the next call; empty at the end of the song.
    nextBlock() {
      const bytes = m._web_NextBlock();
      return new Uint8Array(m.HEAPU8.buffer, block, bytes);
    },
    // The next block copied into `into`, a Uint8Array of MAX_BLOCK_BYTES at least (the bytes
    // past a short block are overwritten too); returns its size in bytes, 0 at the end of the
    // song, when `into` is left as it was.
    nextBlockInto(into) {
      const bytes = m._web_NextBlock();
      refreshViews();
      if (bytes > 0) into.set(blockView);
      return bytes;
    },
    // To the whole second at or before targetMs; returns the position reached in ms.
    seekMs(targetMs) {
      return m._web_SeekMs(Math.max(0, Math.floor(targetMs)));
    },
    // The register bytes of the last player call (see REGISTER_BYTES), copied into `into` at
    // `offset`.
    registersInto(into, offset = 0) {
      m._web_Registers();
      refreshViews();
      into.set(registerView, offset);
    },
    close() {
      m._web_Close();
    },
  };
}
