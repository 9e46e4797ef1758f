// "Save as WAV": the whole song rendered in the worker's engine instance, off the page's
// thread, with progress; the result is a 44100 Hz 16-bit WAV file (mono for MPT, stereo for
// TMC), whose samples are exactly the desktop render's, cut where it cuts a song that does not
// end. Any failure is posted as an error, in words.
import {newEngine, OPEN_ERRORS} from './engine.mjs';
import {renderWholeSong} from './render.mjs';
import {wavFile} from './wav.mjs';

self.onmessage = async (event) => {
  const {wasm, name, bytes} = event.data;
  try {
    const engine = await newEngine(wasm);
    const result = engine.open(name, new Uint8Array(bytes));
    if (result !== 0) {
      self.postMessage({type: 'error', message: OPEN_ERRORS[result]});
      return;
    }
    const lengthMs = engine.info().lengthMs;
    const {pcm, chips, cut} = renderWholeSong(engine, {
      onProgress: (fraction) => self.postMessage({type: 'progress', fraction}),
    });
    engine.close();
    const wav = wavFile(pcm, chips);
    self.postMessage({type: 'done', wav, cut, lengthMs}, [wav.buffer]);
  } catch (error) {
    self.postMessage({type: 'error', message: String(error && error.message ? error.message : error)});
  }
};
