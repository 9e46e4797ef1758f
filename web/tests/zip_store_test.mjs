// The page's zip writer (zip_store.mjs) against Info-ZIP's unzip, an independent reader: a
// table of archives (no file, an empty file, a file in several parts, names in UTF-8, many
// files) each passing `unzip -t`, with its names in order and each file's bytes as given; the
// CRC-32 of the standard check string; and an archive past what a zip without ZIP64 holds
// refused in words before anything is read.
// Usage: node zip_store_test.mjs SITE_DIR WORK_DIR
import {mkdirSync, rmSync, writeFileSync} from 'node:fs';
import {join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';
import {Checks, sameBytes} from './browser_kit.mjs';
import {unzipFiles} from './stems_kit.mjs';

const [siteDir, workArgument] = process.argv.slice(2).map((p) => resolve(p));
const {crc32, storedZip} = await import(pathToFileURL(join(siteDir, 'zip_store.mjs')).href);
const checks = new Checks();
const work = resolve(workArgument);
rmSync(work, {recursive: true, force: true});
mkdirSync(work, {recursive: true});

const text = (s) => new TextEncoder().encode(s);
const counting = (n, seed) => Uint8Array.from({length: n}, (_, i) => (i * 31 + seed) & 0xff);

checks.check(crc32([text('123456789')]) === 0xcbf43926 && crc32([text('1234'), text('56789')]) === 0xcbf43926 &&
             crc32([]) === 0, 'CRC-32 of "123456789" is cbf43926, in one part or two');

const cases = [
  {label: 'no file', files: []},
  {label: 'an empty file', files: [{name: 'empty.wav', parts: []}]},
  {label: 'a file in three parts', files: [{name: 'song.tmc.wav', parts: [counting(44, 1), counting(70000, 2), counting(3, 3)]}]},
  {label: 'names in UTF-8', files: [{name: 'Überfahrt – ä.tmc.L1.wav', parts: [text('links')]},
                                    {name: '曲.mpt.1.wav', parts: [text('one')]}]},
  {label: 'nine stems', files: ['', '.L1', '.L2', '.L3', '.L4', '.R1', '.R2', '.R3', '.R4'].map((voice, v) => (
    {name: `ember_lane.tmc${voice}.wav`, parts: [counting(44, v), counting(5000 + v, 7 * v)]}))},
];
for (const [i, c] of cases.entries()) {
  const zip = storedZip(c.files, new Date(2027, 0, 2, 11, 30, 58));
  const path = join(work, `case${i}.zip`);
  const joined = new Uint8Array(zip.bytes);
  let at = 0;
  for (const part of zip.parts) {
    joined.set(part, at);
    at += part.length;
  }
  writeFileSync(path, joined);
  const read = unzipFiles(path);
  const wanted = c.files.map((f) => f.name);
  const problems = [];
  if (at !== zip.bytes) problems.push(`the parts hold ${at} bytes, not ${zip.bytes}`);
  if (!read.ok && c.files.length > 0) problems.push(`unzip -t: ${read.report}`);
  if (read.names.join('|') !== wanted.join('|')) problems.push(`names ${read.names.join(', ')}`);
  for (const f of c.files) {
    const expected = new Uint8Array(f.parts.reduce((n, p) => n + p.length, 0));
    let offset = 0;
    for (const part of f.parts) {
      expected.set(part, offset);
      offset += part.length;
    }
    if (!sameBytes(read.read(f.name), expected)) problems.push(`${f.name} differs`);
  }
  checks.check(problems.length === 0, `${c.label}: ${problems.length ? problems.join('; ') : `${zip.bytes} bytes, as unzip reads them`}`);
}

// Parts that only say how long they are: the size is refused before any byte is read.
const huge = {length: 2 ** 32, get 0() { throw new Error('read'); }};
let refusal = '';
try {
  storedZip([{name: 'a.wav', parts: [huge]}]);
} catch (error) {
  refusal = error.message;
}
checks.check(/4 GiB/.test(refusal), `4 GiB of files are refused: "${refusal}"`);
checks.finish('zip store test');
