// "Save as WAV" and "Save stems": the whole song rendered in the worker's engine instance, off
// the page's thread, with progress, with the voices heard that the page asks for. A WAV is a
// 44100 Hz 16-bit file (mono for MPT, stereo for TMC) whose samples are exactly the desktop
// render's, cut where it cuts a song that does not end. The stems are, from the same one pass,
// that WAV (NAME.wav) and each voice alone as a mono WAV named by the voice (NAME.L1.wav ...
// NAME.R4.wav, or NAME.1.wav ... NAME.4.wav), in one stored zip. The result goes back as the
// parts of the file, for a Blob; any failure is posted as an error, in words.
import {ALL_VOICES, newEngine, OPEN_ERRORS} from './engine.mjs';
import {renderWholeSong} from './render.mjs';
import {wavHeader} from './wav.mjs';
import {storedZip} from './zip_store.mjs';

const wavParts = (pcm, channels) => [wavHeader(pcm.length, channels), pcm];

self.onmessage = async (event) => {
  const {wasm, name, bytes, heard = ALL_VOICES, stems = false} = event.data;
  try {
    const engine = await newEngine(wasm);
    const result = engine.open(name, new Uint8Array(bytes));
    if (result !== 0) {
      self.postMessage({type: 'error', message: OPEN_ERRORS[result]});
      return;
    }
    const lengthMs = engine.info().lengthMs;
    const heardVoices = engine.setVoices(heard);
    const voiceNames = engine.voiceNames();
    const {pcm, chips, voices, cut} = renderWholeSong(engine, {
      withVoices: stems,
      onProgress: (fraction) => self.postMessage({type: 'progress', fraction}),
    });
    engine.close();
    let file;
    if (stems) {
      file = storedZip([{name: `${name}.wav`, parts: wavParts(pcm, chips)},
                        ...voices.map((voice, v) => ({name: `${name}.${voiceNames[v]}.wav`, parts: wavParts(voice, 1)}))]);
    } else {
      file = {parts: wavParts(pcm, chips), bytes: 44 + pcm.length};
    }
    const transfer = [...new Set(file.parts.map((part) => part.buffer))];
    self.postMessage({type: 'done', parts: file.parts, bytes: file.bytes, cut, lengthMs, heard: heardVoices,
                      voiceNames}, transfer);
  } catch (error) {
    self.postMessage({type: 'error', message: String(error && error.message ? error.message : error)});
  }
};
