// "Save as WAV": the whole song rendered with an engine instance of its own, off the page's
// thread, with progress; the result is a 44100 Hz 16-bit WAV file (mono for MPT, stereo for
// TMC), whose samples are exactly the desktop render's.
import {newEngine, OPEN_ERRORS} from './engine.mjs';
import {renderOpenSong} from './render.mjs';
import {wavFile} from './wav.mjs';

self.onmessage = async (event) => {
  const {wasm, name, bytes} = event.data;
  const engine = await newEngine(wasm);
  const result = engine.open(name, new Uint8Array(bytes));
  if (result !== 0) {
    self.postMessage({type: 'error', message: OPEN_ERRORS[result]});
    return;
  }
  const {pcm, chips} = renderOpenSong(engine, {
    onProgress: (fraction) => self.postMessage({type: 'progress', fraction}),
  });
  engine.close();
  const wav = wavFile(pcm, chips);
  self.postMessage({type: 'done', wav}, [wav.buffer]);
};
