// A 44100 Hz 16-bit PCM WAV file: the canonical 44-byte header before the samples (the
// desktop renderer's files carry the same samples behind a header and tags of their own).
export function wavHeader(dataBytes, channels, sampleRate = 44100) {
  const header = new DataView(new ArrayBuffer(44));
  const ascii = (offset, text) => {
    for (let i = 0; i < text.length; ++i) header.setUint8(offset + i, text.charCodeAt(i));
  };
  ascii(0, 'RIFF');
  header.setUint32(4, 36 + dataBytes, true);
  ascii(8, 'WAVE');
  ascii(12, 'fmt ');
  header.setUint32(16, 16, true);
  header.setUint16(20, 1, true);  // PCM
  header.setUint16(22, channels, true);
  header.setUint32(24, sampleRate, true);
  header.setUint32(28, sampleRate * channels * 2, true);
  header.setUint16(32, channels * 2, true);
  header.setUint16(34, 16, true);
  ascii(36, 'data');
  header.setUint32(40, dataBytes, true);
  return new Uint8Array(header.buffer);
}

// A whole WAV file: the header, then the samples.
export function wavFile(pcm, channels) {
  const wav = new Uint8Array(44 + pcm.length);
  wav.set(wavHeader(pcm.length, channels));
  wav.set(pcm, 44);
  return wav;
}

// The PCM of a WAV file as this format writes it (the data chunk found by walking the chunks).
export function wavData(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  for (let offset = 12; offset + 8 <= bytes.length;) {
    const id = String.fromCharCode(...bytes.subarray(offset, offset + 4));
    const size = view.getUint32(offset + 4, true);
    if (id === 'data') return bytes.subarray(offset + 8, offset + 8 + size);
    offset += 8 + size + (size & 1);
  }
  throw new Error('no data chunk');
}
