// The channel view's reading of the registers: periods, frequencies and note names under the
// chip's clock rules, on cases worked out by hand.
import assert from 'node:assert/strict';
import {pathToFileURL} from 'node:url';
import {join, resolve} from 'node:path';

const siteDir = resolve(process.argv[2]);
const {describeChannels, noteName} = await import(pathToFileURL(join(siteDir, 'pokey_notes.mjs')).href);

const notes = [[440, 'A4'], [261.63, 'C4'], [27.5, 'A0'], [4186, 'C8'], [452, 'A4'], [453.5, 'A#4']];
for (const [frequency, name] of notes) assert.equal(noteName(frequency), name, `${frequency} Hz`);

function one(audctl, audf, audc = 0xa8) {
  return describeChannels({chips: 1, audctl: [audctl, 0], audf, audc: [audc, audc, audc, audc]});
}
// [AUDCTL, AUDF of four channels, channel, expected period, expected note or '' for none]
const cases = [
  [0x00, [100, 0, 0, 0], 0, 28 * 101, 'D#4'],      // 64 kHz base: 313.5 Hz
  [0x01, [100, 0, 0, 0], 0, 112 * 101, 'D#2'],     // 15 kHz base: 78.4 Hz
  [0x40, [0, 0, 0, 0], 0, 4, ''],                  // machine clock: AUDF + 4 (221 kHz, no note)
  [0x40, [0, 255, 0, 0], 1, 28 * 256, 'B2'],       // position 1 keeps the base clock: 123.7 Hz
  [0x50, [0x34, 0x12, 0, 0], 1, 0x1234 + 7, 'F#3'],  // 190.0 Hz
  [0x50, [0x34, 0x12, 0, 0], 0, 0, ''],            // the low half of a pair has no tone of its own
  [0x18, [0x10, 0x02, 0x20, 0x01], 1, 28 * (0x10 + 0x200 + 1), 'A#1'],  // 59.9 Hz
  [0x18, [0x10, 0x02, 0x20, 0x01], 3, 28 * (0x20 + 0x100 + 1), 'A2'],  // 109.6 Hz
  [0x28, [0, 0, 0x20, 0x01], 3, 0x20 + 0x100 + 7, 'F#7'],  // 3005.8 Hz
];
for (const [audctl, audf, channel, period, note] of cases) {
  const described = one(audctl, audf)[channel];
  assert.equal(described.period, period, `AUDCTL ${audctl} channel ${channel} period`);
  if (note) assert.equal(described.note, note, `AUDCTL ${audctl} channel ${channel} note`);
}
const chip = one(0x06, [0, 0, 0, 0], 0x3f);
assert.equal(chip[0].filteredBy, 2);
assert.equal(chip[1].filteredBy, 3);
assert.equal(chip[2].filteredBy, -1);
assert.equal(chip[0].volumeOnly, true);
assert.equal(one(0, [0, 0, 0, 0], 0xc4)[0].distortion, '4-bit poly');
console.log(`ok   channel view: ${notes.length + cases.length} register readings`);
