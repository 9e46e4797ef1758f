// A small static file server for the built page, on 127.0.0.1 only. It serves regular files
// inside its folder and nothing else: no dotfile or dot folder, nothing a symbolic link
// leads to outside the folder, nothing but GET and HEAD; a request it cannot read (a malformed
// escape) gets 400 and the server goes on.
// Usage: node serve.mjs SITE_DIR [PORT]   (PORT 0: any free port). Prints the address; when
// the port is taken, it says so and takes the next free one.
import {constants, createReadStream} from 'node:fs';
import {open, realpath} from 'node:fs/promises';
import {createServer} from 'node:http';
import {extname, resolve, sep} from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

// The ports tried after a taken one.
const MORE_PORTS = 20;

function answer(response, status, text) {
  response.writeHead(status, {'Content-Type': 'text/plain; charset=utf-8'});
  response.end(text);
}

// The path's segments, or null when it cannot be read or names what is never served.
function segmentsOf(url) {
  let path;
  try {
    path = decodeURIComponent(new URL(url, 'http://localhost').pathname);
  } catch {
    return null;
  }
  if (path.includes('\0') || path.includes('\\')) return null;
  const segments = path.split('/').filter((s) => s !== '');
  if (segments.some((s) => s.startsWith('.'))) return null;  // dotfiles, '.' and '..'
  if (path.endsWith('/') || segments.length === 0) segments.push('index.html');
  return segments;
}

// The file's handle and size when it is a regular file whose real path is inside root.
async function openInside(root, segments) {
  let real;
  try {
    real = await realpath(resolve(root, ...segments));
  } catch {
    return null;
  }
  if (!real.startsWith(root + sep)) return null;
  let handle;
  try {
    // Without blocking: a FIFO would wait for a writer that never comes.
    handle = await open(real, constants.O_RDONLY | constants.O_NONBLOCK);
    const stat = await handle.stat();
    if (stat.isFile()) return {handle, size: stat.size, path: real};
  } catch {
    // gone meanwhile, or not readable
  }
  await handle?.close();
  return null;
}

export async function serve(siteDir, port = 0, {log = () => {}} = {}) {
  const root = await realpath(resolve(siteDir));
  const server = createServer(async (request, response) => {
    try {
      if (request.method !== 'GET' && request.method !== 'HEAD') {
        response.setHeader('Allow', 'GET, HEAD');
        answer(response, 405, 'only GET and HEAD');
        return;
      }
      const segments = segmentsOf(request.url);
      if (segments === null) {
        answer(response, 400, 'bad request');
        return;
      }
      const file = await openInside(root, segments);
      if (file === null) {
        answer(response, 404, 'not found');
        return;
      }
      response.writeHead(200, {'Content-Type': TYPES[extname(file.path)] || 'application/octet-stream',
                               'Content-Length': file.size, 'Cache-Control': 'no-cache',
                               'X-Content-Type-Options': 'nosniff'});
      if (request.method === 'HEAD') {
        await file.handle.close();
        response.end();
        return;
      }
      const stream = createReadStream(null, {fd: file.handle.fd, autoClose: false});
      stream.on('error', () => response.destroy());
      stream.on('close', () => file.handle.close().catch(() => {}));
      stream.pipe(response);
    } catch (error) {
      log(`kelmar player: ${request.url}: ${error.message}`);
      if (!response.headersSent) answer(response, 500, 'server error');
      else response.destroy();
    }
  });
  server.on('clientError', (_error, socket) => socket.destroy());
  for (let tried = 0; ; ++tried) {
    const listening = await new Promise((resolveListen, rejectListen) => {
      const onError = (error) => {
        server.off('listening', onListening);
        if (error.code === 'EADDRINUSE' && port !== 0 && tried < MORE_PORTS) resolveListen(false);
        else rejectListen(error);
      };
      const onListening = () => {
        server.off('error', onError);
        resolveListen(true);
      };
      server.once('error', onError);
      server.once('listening', onListening);
      server.listen(port + (port === 0 ? 0 : tried), '127.0.0.1');
    });
    if (listening) break;
    log(`kelmar player: port ${port + tried} is in use, trying ${port + tried + 1}`);
  }
  return server;
}

if (process.argv[1] && resolve(process.argv[1]) === resolve(new URL(import.meta.url).pathname)) {
  const [siteDir, portText = '8044'] = process.argv.slice(2);
  const port = Number(portText);
  if (!Number.isInteger(port) || port < 0 || port > 65535 - MORE_PORTS) {
    console.error(`kelmar player: ${portText} is not a port number`);
    process.exit(2);
  }
  try {
    const server = await serve(siteDir, port, {log: (line) => console.error(line)});
    console.log(`kelmar player: http://127.0.0.1:${server.address().port}/  (Ctrl+C stops)`);
  } catch (error) {
    console.error(`kelmar player: cannot serve ${siteDir} on port ${port}: ` +
                  (error.code === 'EADDRINUSE' ? `it and the ${MORE_PORTS} after it are in use` : error.message));
    process.exit(1);
  }
}
