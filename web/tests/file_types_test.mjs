// The file types the page offers come from the engine's table of formats: the list it reports,
// and that every type on it, in any case, is one the engine opens and nothing else is.
// Usage: node file_types_test.mjs SITE_DIR
import assert from 'node:assert/strict';
import {loadEngine} from '../tools/load_engine.mjs';

const k = await loadEngine(process.argv[2]);
const engine = await k.newEngine(k.wasm);
const UNKNOWN_EXTENSION = k.OPEN_ERRORS.indexOf('unrecognised extension');

const list = engine.fileTypes();
assert.equal(list, '.tmc,.tm8,.mpt', 'the formats the player plays, in the table\'s order');

// An empty file of a listed type reaches its player, which refuses it as no song; a file of
// any other type is refused by its name.
const listed = list.split(',');
const opened = listed.flatMap((type) => [`song${type}`, `SONG${type.toUpperCase()}`, `a.b${type}`]);
const foreign = ['song.txt', 'song', 'song.', `song${listed[0]}x`, `song${listed[0]}.bak`,
                 `${listed[0].slice(1)}`, `song${listed[0].slice(0, -1)}`];
for (const name of opened) {
  assert.notEqual(engine.open(name, new Uint8Array(0), true), UNKNOWN_EXTENSION, name);
}
for (const name of foreign) {
  assert.equal(engine.open(name, new Uint8Array(0), true), UNKNOWN_EXTENSION, name);
}
engine.close();
console.log(`ok   the engine's file types ${list}: ${opened.length} names opened by type, ` +
            `${foreign.length} others refused`);
