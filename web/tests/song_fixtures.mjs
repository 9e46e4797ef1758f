// Small songs made for the page's tests, byte by byte.
import {readFileSync} from 'node:fs';

// An MPT song whose four tracks fill all 256 positions without an end marker: it plays on
// without end (a steady pure tone on channel 0), and its length is one pass through the
// positions, 256 x 2 rows x 20 ms = 10.240 s.
export const ENDLESS_LENGTH_MS = 10240;

export function endlessMpt() {
  const begin = 0x4000;
  const header = 458;
  const tracks = [0, 1, 2, 3].map((c) => header + c * 512);
  const instrument = header + 4 * 512;
  const pattern = instrument + 48;
  const size = pattern + 3;
  const image = new Uint8Array(size);
  const word = (at, value) => {
    image[at] = value & 0xff;
    image[at + 1] = value >> 8;
  };
  word(0, begin + instrument);  // instrument 0
  word(0x40 + 2, begin + pattern);  // pattern 1
  for (let k = 0; k < 4; ++k) for (let n = 0; n < 64; ++n) image[0xc0 + 64 * k + n] = 255 - 64 * k - n;
  for (let c = 0; c < 4; ++c) {
    image[0x1c0 + c] = (begin + tracks[c]) & 0xff;
    image[0x1c4 + c] = (begin + tracks[c]) >> 8;
    for (let p = 0; p < 256; ++p) image[tracks[c] + 2 * p] = c === 0 ? 1 : 63;  // 63: no pattern
  }
  image[0x1c8] = 2;  // pattern length
  image[0x1c9] = 1;  // tempo
  for (let s = 0; s < 16; ++s) image[instrument + 2 * s] = 0xaf;  // pure tone, volume 15
  image.set([0x40, 12, 0xf0], pattern);  // instrument 0, note 12, end of row
  const end = begin + size - 1;
  return Uint8Array.from([0xff, 0xff, begin & 0xff, begin >> 8, end & 0xff, end >> 8, ...image]);
}

// A TMC song with its 30-byte name (file bytes 6 to 35) replaced, padded with spaces.
export function tmcWithTitle(path, titleBytes) {
  const bytes = new Uint8Array(readFileSync(path));
  bytes.fill(0x20, 6, 36);
  bytes.set(titleBytes.slice(0, 30), 6);
  return bytes;
}
