// The page's logic that needs no browser, on tables of cases: the order songs play in (repeat,
// shuffle, songs removed or unplayable), the shown title of a song, where a song that does not
// end is cut and the line that says so, the song named in an address, and the voices heard
// after a click, a solo and the same solo again.
// Usage: node page_logic_test.mjs SITE_DIR
import assert from 'node:assert/strict';
import {join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';

const siteDir = resolve(process.argv[2]);
const load = (name) => import(pathToFileURL(join(siteDir, name)).href);
const {PlayOrder} = await load('play_order.mjs');
const {songTitle, visibleText} = await load('song_title.mjs');
const {cutFrames, cutNotice, formatDuration} = await load('song_end.mjs');
const {songFromAddress} = await load('address_song.mjs');
const {allVoices, isHeard, mutedText, soloVoice, toggleVoice} = await load('voice_mask.mjs');

// Songs a to e; c cannot play.
const songs = ['a', 'b', 'c', 'd', 'e'].map((name) => ({name, bytes: new Uint8Array(1), error: name === 'c' ? 'not a TMC/MPT song' : ''}));
const [a, b, , d, e] = songs;
const name = (entry) => (entry ? entry.name : null);
const orderCases = [
  // [current, step, repeat, fromEnd, expected]
  [null, 1, 'off', false, 'a'],
  [a, 1, 'off', false, 'b'],
  [b, 1, 'off', false, 'd'],  // c is skipped
  [e, 1, 'off', true, null],  // the end of the list
  [e, 1, 'all', true, 'a'],
  [a, -1, 'off', false, null],
  [a, -1, 'all', false, 'e'],
  [b, 1, 'one', true, 'b'],   // a song that ended plays again
  [b, 1, 'one', false, 'd'],  // Next still moves on
];
for (const [current, step, repeat, fromEnd, expected] of orderCases) {
  assert.equal(name(new PlayOrder().next(songs, current, {step, repeat, fromEnd})), expected,
               `from ${name(current)}, step ${step}, repeat ${repeat}${fromEnd ? ', at its end' : ''}`);
}
// A song removed from the list: the order starts again from its beginning.
assert.equal(name(new PlayOrder().next([a, d], b, {})), 'a');
assert.equal(name(new PlayOrder().next([songs[2]], null, {})), null, 'nothing to play');

// Shuffle: each playable song once, the current first, then a new round under repeat all.
let seed = 7;
const random = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
const shuffled = new PlayOrder(random);
shuffled.setShuffle(true, songs, b);
const round = [b];
for (let s = shuffled.next(songs, b); s; s = shuffled.next(songs, s)) round.push(s);
assert.deepEqual(round.map(name).sort(), ['a', 'b', 'd', 'e'], `one round: ${round.map(name)}`);
assert.equal(round[0], b);
const last = round[round.length - 1];
const again = shuffled.next(songs, last, {repeat: 'all'});
assert.ok(again && again !== last, 'a new round does not start with the song just heard');
// A song added while shuffling is still heard in this round.
const f = {name: 'f', bytes: new Uint8Array(1), error: ''};
const growing = new PlayOrder(random);
growing.setShuffle(true, songs, a);
songs.push(f);
growing.added(f, a);
const heard = [a];
for (let s = growing.next(songs, a); s; s = growing.next(songs, s)) heard.push(s);
assert.ok(heard.includes(f) && heard.length === 5, `with one added: ${heard.map(name)}`);
songs.pop();

// [format, title bytes as Latin-1, file name, shown]
const titleCases = [
  ['tmc', 'TUNE LEAD                     ', 'x.tmc', 'TUNE LEAD'],
  ['tmc', '                              ', 'blank.tmc', 'blank.tmc'],
  ['tmc', 'A\x01B\x1b[0m\x7f\x85\u00a0\\ ', 'x.tmc', 'A\\x01B\\x1b[0m\\x7f\\x85\u00a0\\\\'],
  ['tmc', 'tab\there\n  ', 'x.tmc', 'tab\\x09here\\x0a'],
  ['mpt', 'dir/song.mpt', 'song.mpt', 'song.mpt'],
];
for (const [format, title, file, shown] of titleCases) {
  assert.equal(songTitle({format, title}, file), shown, JSON.stringify(title));
}
assert.equal(visibleText('\x9f\xa0'), '\\x9f\u00a0');

// [length ms, start ms, frames to the length]
for (const [lengthMs, startMs, frames] of [[10240, 0, 451584], [10240, 8000, 98784], [0, 0, 0], [500, 1000, 0],
                                             [969360, 0, 42748776]]) {
  assert.equal(cutFrames(lengthMs, startMs), frames, `${lengthMs} ms from ${startMs} ms`);
}
for (const [ms, text] of [[10240, '0:10.240'], [969360, '16:09.360'], [0, '0:00.000'], [61005, '1:01.005']]) {
  assert.equal(formatDuration(ms), text);
}
assert.equal(cutNotice('endless.mpt', 10240), 'endless.mpt: does not end; cut at its length, 0:10.240');

// [address, the song's address or null, its name, an error]
const page = 'http://127.0.0.1:8044/index.html';
const addressCases = [
  ['', null, undefined, false],
  ['#url=songs/a.tmc', 'http://127.0.0.1:8044/songs/a.tmc', 'a.tmc', false],
  ['#url=/x/My%20Song.mpt', 'http://127.0.0.1:8044/x/My%20Song.mpt', 'My Song.mpt', false],
  ['#url=http%3A%2F%2F127.0.0.1%3A8044%2Fb.tm8', 'http://127.0.0.1:8044/b.tm8', 'b.tm8', false],
  ['#url=http://other.example/a.tmc', null, undefined, true],
  ['#url=//other.example/a.tmc', null, undefined, true],
  ['#url=songs/', null, undefined, true],
  ['#url=%E0%A4%A', null, undefined, true],
];
for (const [hash, url, songName, error] of addressCases) {
  const location = new URL(page + hash);
  const got = songFromAddress(location);
  assert.equal(got.url ?? null, url, hash);
  assert.equal(got.name, songName, hash);
  assert.equal(Boolean(got.error), error, hash);
}
// [voices, heard before, action, voice, heard after]
const voiceCases = [
  [8, 0xff, 'toggle', 0, 0xfe],
  [8, 0xfe, 'toggle', 0, 0xff],
  [8, 0xff, 'toggle', 7, 0x7f],
  [4, 0x0f, 'toggle', 3, 0x07],
  [4, 0x0f, 'toggle', 4, 0x0f],  // MPT has no fifth voice: keys 5-8 change nothing
  [4, 0x0f, 'toggle', -1, 0x0f],
  [4, 0x00, 'toggle', 2, 0x04],
  [8, 0xff, 'solo', 2, 0x04],
  [8, 0x04, 'solo', 2, 0xff],  // the same solo again: every voice
  [8, 0x04, 'solo', 5, 0x20],  // another voice's solo moves the solo
  [8, 0x06, 'solo', 2, 0x04],  // a voice heard among others: alone
  [8, 0x00, 'solo', 0, 0x01],
  [4, 0x0f, 'solo', 3, 0x08],
  [4, 0x08, 'solo', 3, 0x0f],
  [4, 0x0f, 'solo', 6, 0x0f],
];
for (const [count, before, action, voice, after] of voiceCases) {
  const got = (action === 'solo' ? soloVoice : toggleVoice)(before, voice, count);
  assert.equal(got, after, `${count} voices, 0x${before.toString(16)}, ${action} ${voice}`);
}
assert.equal(allVoices(8), 0xff);
assert.equal(allVoices(4), 0x0f);
assert.ok(isHeard(0x04, 2) && !isHeard(0x04, 1));
const tmcNames = ['L1', 'L2', 'L3', 'L4', 'R1', 'R2', 'R3', 'R4'];
for (const [heard, text] of [[0xff, ''], [0xfd, 'channel L2 muted'], [0xed, 'channels L2 and R1 muted'],
                              [0x6d, 'channels L2, R1 and R4 muted'], [0x00, 'channels L1, L2, L3, L4, R1, R2, R3 and R4 muted']]) {
  assert.equal(mutedText(heard, tmcNames), text, `muted of 0x${heard.toString(16)}`);
}
assert.equal(mutedText(0x0b, ['1', '2', '3', '4']), 'channel 3 muted');
console.log(`ok   page logic: ${orderCases.length + 4} play orders, ${titleCases.length + 1} titles, 10 cuts, ` +
            `${addressCases.length} addresses, ${voiceCases.length} voice changes`);
