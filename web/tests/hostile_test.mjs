// The malformed files in the WebAssembly engine, each a fresh song, as the page opens
// them: refused with an error in words, or played (a minute at most, then a seek and a second
// more) without a trap.
// Usage: node hostile_test.mjs SITE_DIR HOSTILE_DIR
import {readdirSync, readFileSync} from 'node:fs';
import {join} from 'node:path';
import {loadEngine} from '../tools/load_engine.mjs';

const [siteDir, hostileDir] = process.argv.slice(2);
const k = await loadEngine(siteDir);
let failures = 0;
let refused = 0;
let played = 0;
for (const name of readdirSync(hostileDir).sort()) {
  if (!/\.(tmc|tm8|mpt)$/.test(name)) continue;
  try {
    const engine = await k.newEngine(k.wasm);
    const result = engine.open(name, readFileSync(join(hostileDir, name)));
    if (result !== 0) {
      if (!k.OPEN_ERRORS[result]) throw new Error(`open returned ${result}`);
      ++refused;
      continue;
    }
    k.renderOpenSong(engine, {maxFrames: 60 * 44100});
    k.renderOpenSong(engine, {seekMs: 5000, maxFrames: 44100});
    engine.close();
    ++played;
  } catch (error) {
    ++failures;
    console.log(`FAIL ${name}: ${error}`);
  }
}
if (failures > 0) process.exit(1);
console.log(`ok   malformed files: ${refused} refused with an error, ${played} played safely`);
