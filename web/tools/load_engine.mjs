// For the Node tools: the engine modules of a built web folder, and the compiled engine.
import {readFileSync} from 'node:fs';
import {join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';

export async function loadEngine(webDir) {
  const dir = resolve(webDir);
  const engine = await import(pathToFileURL(join(dir, 'engine.mjs')).href);
  const render = await import(pathToFileURL(join(dir, 'render.mjs')).href);
  const wav = await import(pathToFileURL(join(dir, 'wav.mjs')).href);
  const wasm = engine.compileEngine(readFileSync(join(dir, 'kelmar_engine.wasm')));
  return {...engine, ...render, ...wav, wasm};
}
