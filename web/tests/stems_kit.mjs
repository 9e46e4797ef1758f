// What the stems' tests share: the reference stems of a song, made by `kelmar render --stems`,
// and the files of a zip as Info-ZIP's unzip reads them (an independent reader of the page's
// archives).
import {spawnSync} from 'node:child_process';
import {mkdirSync, readFileSync} from 'node:fs';
import {basename, join} from 'node:path';
import {wavData} from '../page/wav.mjs';

// The command that writes DIR/NAME.wav (what is heard) and DIR/NAME.VOICE.wav (each voice
// alone) for the song at `song` with the voices `muted` left out: kelmar render's stems, `tool`
// being kelmar (web_tests.sh's --stems-reference and voices_render_test's argument).
const referenceCommand = (tool, song, dir, muted) => [
  tool, 'render', '--no-progress', '--stems', '-o', join(dir, `${basename(song)}.wav`),
  ...(muted.length ? ['--mute', muted.join(',')] : []), song,
];

// {mix, voices: {NAME: pcm}}: the PCM (the data chunk) of what is heard and of each of the
// voices `names` alone.
export function referenceStems(tool, song, dir, heard, names) {
  mkdirSync(dir, {recursive: true});
  const muted = names.filter((_, v) => !(heard & (1 << v)));
  const [program, ...args] = referenceCommand(tool, song, dir, muted);
  const run = spawnSync(program, args, {encoding: 'utf8'});
  if (run.status !== 0) throw new Error(`${program} ${args.join(' ')} failed: ${run.stderr}`);
  const read = (name) => new Uint8Array(readFileSync(join(dir, name)));
  const mix = wavData(read(`${basename(song)}.wav`));
  const voices = {};
  for (const name of names) voices[name] = wavData(read(`${basename(song)}.${name}.wav`));
  return {mix, voices};
}

// The format fields of a WAV file's header: {channels, rate, bits}.
export function wavFormat(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return {channels: view.getUint16(22, true), rate: view.getUint32(24, true), bits: view.getUint16(34, true)};
}

// {ok, names, read(name)}: whether `unzip -t` finds every file's CRC right, the names in the
// archive in their order, and a file's bytes.
export function unzipFiles(zipPath) {
  const env = {...process.env, LC_ALL: 'C.UTF-8'};  // names as UTF-8, as the archive flags them
  const test = spawnSync('unzip', ['-tq', zipPath], {encoding: 'utf8', env});
  const list = spawnSync('unzip', ['-Z1', zipPath], {encoding: 'utf8', env});
  return {
    ok: test.status === 0,
    report: (test.stdout + test.stderr).trim(),
    names: list.status === 0 ? list.stdout.split('\n').filter(Boolean) : [],
    read: (name) => new Uint8Array(spawnSync('unzip', ['-p', zipPath, name], {maxBuffer: 1 << 30, env}).stdout),
  };
}
