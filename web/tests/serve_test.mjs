// The local web server (web/tools/serve.mjs, as `./run.sh web` runs it) on a folder made for
// the test: it serves the regular files inside its folder, and answers everything else
// without serving it and without stopping: malformed escapes (400), dotfiles and dot folders,
// a symbolic link out of the folder, a FIFO (which must not block it), a folder, a path out of
// the folder, other methods; a port in use is said in one line and the next one taken.
// Usage: node serve_test.mjs
import {execFileSync} from 'node:child_process';
import {mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync} from 'node:fs';
import {request} from 'node:http';
import {createServer} from 'node:net';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {Checks, sleep, startServer} from './browser_kit.mjs';

const checks = new Checks();
const base = mkdtempSync(join(tmpdir(), 'kelmar-serve-'));
const site = join(base, 'site');
mkdirSync(join(site, 'songs'), {recursive: true});
mkdirSync(join(site, '.git'));
writeFileSync(join(site, 'index.html'), '<p>the page</p>');
writeFileSync(join(site, 'songs', 'a.tmc'), 'song bytes');
writeFileSync(join(site, '.env'), 'SECRET=1');
writeFileSync(join(site, '.git', 'config'), '[core]');
writeFileSync(join(base, 'outside.txt'), 'not for the web');
symlinkSync(join(base, 'outside.txt'), join(site, 'link_out.txt'));
symlinkSync(base, join(site, 'folder_out'));
symlinkSync(join(site, 'songs', 'a.tmc'), join(site, 'link_in.tmc'));
execFileSync('mkfifo', [join(site, 'pipe.tmc')]);

// The raw request, as a browser or anything else may send it: {status, body}.
function get(port, path, method = 'GET') {
  return new Promise((resolve) => {
    const r = request({host: '127.0.0.1', port, path, method, timeout: 3000}, (response) => {
      let body = '';
      response.on('data', (d) => (body += d));
      response.on('end', () => resolve({status: response.statusCode, body}));
    });
    r.on('timeout', () => r.destroy(new Error('no answer in 3 s')));
    r.on('error', (error) => resolve({status: `error: ${error.message}`, body: ''}));
    r.end();
  });
}

const server = await startServer(site);
const port = Number(new URL(server.url).port);
try {
  // [path, method, status, body or null]
  const cases = [
    ['/', 'GET', 200, '<p>the page</p>'],
    ['/songs/a.tmc', 'GET', 200, 'song bytes'],
    ['/link_in.tmc', 'GET', 200, 'song bytes'],  // a link that stays inside
    ['/songs/a.tmc', 'HEAD', 200, ''],
    ['/100%', 'GET', 400, null],
    ['/%E0%A4%A', 'GET', 400, null],
    ['/%', 'GET', 400, null],
    ['/songs/%00a.tmc', 'GET', 400, null],
    ['/.env', 'GET', 400, null],
    ['/.git/config', 'GET', 400, null],
    ['/%2egit/config', 'GET', 400, null],
    ['/songs/../.env', 'GET', 400, null],
    ['/../outside.txt', 'GET', 404, null],  // the address is read as /outside.txt
    ['/%2e%2e/outside.txt', 'GET', 404, null],
    ['/link_out.txt', 'GET', 404, null],
    ['/folder_out/outside.txt', 'GET', 404, null],
    ['/pipe.tmc', 'GET', 404, null],
    ['/songs', 'GET', 404, null],
    ['/missing.tmc', 'GET', 404, null],
    ['/index.html', 'POST', 405, null],
  ];
  for (const [path, method, status, body] of cases) {
    const got = await get(port, path, method);
    checks.check(got.status === status && (body === null || got.body === body) && !got.body.includes('not for the web') &&
                 !got.body.includes('SECRET'),
                 `${method} ${path}: ${got.status}${body !== null ? ` "${got.body}"` : ''}`);
  }
  checks.check(server.alive() && (await get(port, '/')).status === 200, 'after all of them the server still serves the page');

  // A port in use: one line, and the next free port.
  const blocker = createServer();
  await new Promise((resolve) => blocker.listen(0, '127.0.0.1', resolve));
  const taken = blocker.address().port;
  const second = await startServer(site, taken).catch((error) => ({error}));
  if (second.error) {
    checks.check(false, `with port ${taken} in use the server did not start: ${second.error.message}`);
  } else {
    const lines = second.output().trim().split('\n');
    const moved = Number(new URL(second.url).port);
    checks.check(moved > taken && lines.length === 2 && lines[0].includes(`port ${taken} is in use`) && !/at .*\.mjs:/.test(second.output()),
                 `with port ${taken} in use: ${lines.join(' / ')}`);
    checks.check((await get(moved, '/')).status === 200, `and it serves on ${moved}`);
    second.close();
  }
  blocker.close();
  await sleep(50);
} finally {
  server.close();
  rmSync(base, {recursive: true, force: true});
}
checks.finish('server test');
