// A static server for the built page on 127.0.0.1, with the desktop program's content policy
// (no inline scripts or styles, pictures only from itself), and the pictures a test names
// under /__picture__/ in place of the program's picture scheme.

import { createReadStream, existsSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize, resolve } from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.webp': 'image/webp',
};

const POLICY =
  "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; " +
  "font-src 'self'; base-uri 'none'; form-action 'none'";

/** Where the built page is: FRAMORA_PAGE_DIST, or ui/dist after `npm run build`. */
export function pageDist() {
  const dist = resolve(
    process.env.FRAMORA_PAGE_DIST ?? new URL('../../dist', import.meta.url).pathname,
  );
  if (!existsSync(join(dist, 'index.html'))) {
    throw new Error(`no built page in ${dist}: run \`npm run build\` in ui/ first`);
  }
  return dist;
}

/** Starts serving `dist`; resolves with { url, close() }. */
export function serve(dist) {
  const server = createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    let file;
    if (url.pathname.startsWith('/__picture__/')) {
      file = decodeURIComponent(url.pathname.slice('/__picture__/'.length));
    } else {
      const relative = normalize(decodeURIComponent(url.pathname)).replace(/^(\.\.[/\\])+/, '');
      file = join(dist, relative === '/' ? 'index.html' : relative);
    }
    if (!existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end('not found');
      return;
    }
    response.writeHead(200, {
      'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream',
      'Content-Security-Policy': POLICY,
      'Cache-Control': 'no-store',
    });
    createReadStream(file).pipe(response);
  });
  return new Promise((done) => {
    server.listen(0, '127.0.0.1', () => {
      done({
        url: `http://127.0.0.1:${server.address().port}/`,
        close: () => new Promise((closed) => server.close(closed)),
      });
    });
  });
}
