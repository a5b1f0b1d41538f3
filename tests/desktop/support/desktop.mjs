// Starts what an end-to-end test of the desktop program needs: a private X server (Xvfb,
// on a display number it picks itself) with the openbox window manager, the program with
// automation on, and Debian's WebKitWebDriver attached to it. Every process started here is
// ended by its id, and every wait has a time limit.
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { connect as connectTcp, createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { Builder } from 'selenium-webdriver';

// For scripts outside tests/desktop, which cannot resolve its packages themselves.
export { By } from 'selenium-webdriver';

export const buildDir = process.env.FRAMORA_BUILD_DIR ?? new URL('../../../build', import.meta.url).pathname;
export const program = join(buildDir, 'framora');

/** The program's version, read from project(VERSION) in the root CMakeLists.txt, its one home. */
export const version = readFileSync(new URL('../../../CMakeLists.txt', import.meta.url), 'utf8').match(
  /project\(framora VERSION (\S+)/,
)[1];

/** `promise`, or an error when it has not settled within `timeoutMs`. */
export function within(promise, timeoutMs, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out after ${timeoutMs} ms: ${what}`)), timeoutMs);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

/**
 * Waits until `check` returns a truthy value, polling; throws after `timeoutMs`, also when
 * a check itself hangs.
 */
export async function waitFor(check, { timeoutMs = 15000, what = 'a condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await within(Promise.resolve(check()), Math.max(deadline - Date.now(), 1), what);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** Ends a child process by its id (SIGTERM, then SIGKILL) and waits for it to go. */
export async function endProcess(child, { graceMs = 3000 } = {}) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const gone = new Promise((resolve) => child.once('exit', resolve));
  process.kill(child.pid, 'SIGTERM');
  const timer = setTimeout(() => {
    if (child.exitCode === null && child.signalCode === null) process.kill(child.pid, 'SIGKILL');
  }, graceMs);
  await gone;
  clearTimeout(timer);
}

/** A TCP port that was free a moment ago. */
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/** Xvfb and openbox on a display of their own. */
export async function startDisplay() {
  const scratch = mkdtempSync(join(tmpdir(), 'framora-display-'));
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let number = '';
  xvfb.stdio[3].on('data', (chunk) => (number += chunk.toString()));
  await waitFor(() => number.includes('\n') || xvfb.exitCode !== null, { what: 'Xvfb' });
  if (xvfb.exitCode !== null) throw new Error('Xvfb did not start');
  const display = `:${number.trim()}`;
  const ready = join(scratch, 'openbox-ready');
  const openbox = spawn('openbox', ['--startup', `touch ${ready}`], {
    stdio: 'ignore',
    env: { ...process.env, DISPLAY: display },
  });
  await waitFor(() => existsSync(ready), { what: 'openbox' });
  return {
    display,
    async stop() {
      await endProcess(openbox);
      await endProcess(xvfb);
      rmSync(scratch, { recursive: true, force: true });
    },
  };
}

/**
 * The program, started with --automation on `display`, and a WebDriver session on its
 * window. `env` adds to the environment; `executable` replaces build/framora (a copy of it
 * elsewhere). The returned object collects the program's standard error and knows how it
 * ended.
 */
export async function startProgram(display, { env = {}, args = [], executable = program } = {}) {
  const inspectorPort = await freePort();
  const child = spawn(executable, ['--automation', ...args], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: {
      ...process.env,
      DISPLAY: display,
      WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`,
      NO_AT_BRIDGE: '1',
      ...env,
    },
  });
  let stderr = '';
  let stdout = '';
  child.stderr.on('data', (chunk) => (stderr += chunk.toString()));
  child.stdout.on('data', (chunk) => (stdout += chunk.toString()));
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  return {
    child,
    exited,
    stderr: () => stderr,
    // The page's console messages.
    stdout: () => stdout,
    async stop() {
      await endProcess(child);
    },
    inspectorPort,
  };
}

function portAccepts(port) {
  return new Promise((resolve) => {
    const socket = connectTcp({ port, host: '127.0.0.1' });
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

/** Attaches WebKitWebDriver to a started program and opens a session on its window. */
export async function connect(started) {
  await waitFor(() => portAccepts(started.inspectorPort), { what: "the program's automation port" });
  const driverPort = await freePort();
  const driverProcess = spawn('WebKitWebDriver', [`--port=${driverPort}`, `--target=127.0.0.1:${started.inspectorPort}`], {
    stdio: 'ignore',
  });
  await waitFor(
    async () => {
      try {
        const response = await fetch(`http://127.0.0.1:${driverPort}/status`);
        return response.ok;
      } catch {
        return false;
      }
    },
    { what: 'WebKitWebDriver' },
  );
  const driver = await new Builder()
    .usingServer(`http://127.0.0.1:${driverPort}`)
    .withCapabilities({ browserName: 'Framora', 'webkitgtk:browserOptions': {} })
    .build();
  await driver.manage().setTimeouts({ script: 20000, pageLoad: 20000, implicit: 0 });
  return {
    driver,
    async stop() {
      try {
        await within(driver.quit(), 10000, 'the end of the WebDriver session');
      } catch {
        // The window may already be gone.
      }
      await endProcess(driverProcess);
    },
  };
}

/** Waits until the page of a session has loaded and started (its script marks the body). */
export function pageReady(driver) {
  return waitFor(
    // Scripts fail while the page is still loading; that is "not yet".
    () => driver.executeScript('return document.body.dataset.ready === "true"').catch(() => false),
    { what: 'the page' },
  );
}

/**
 * Starts the program, attaches a WebDriver session and waits until the page is ready. The
 * answer's stop() ends the session, then the program.
 */
export async function startWindow(display, options = {}) {
  const app = await startProgram(display, options);
  try {
    const session = await connect(app);
    await pageReady(session.driver);
    const stop = async () => {
      await session.stop();
      await app.stop();
    };
    return { app, session, driver: session.driver, stop };
  } catch (error) {
    await app.stop();
    throw new Error(`${error.message}\n--- program's log ---\n${app.stderr()}`);
  }
}

/**
 * Calls invoke(name, args) in the page; answers {ok: value}, or {err: message, kind} from the
 * object the call rejected with.
 * @example await invoke(driver, 'get_app_version') // {ok: version}
 */
export function invoke(driver, name, args = {}) {
  return within(driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__FRAMORA__.invoke(arguments[0], arguments[1]).then(
       (ok) => done({ ok: ok === undefined ? null : ok }),
       (err) => done({ err: err.message, kind: err.kind }));`,
    name,
    args,
  ), 20000, `invoke ${name}`);
}

/**
 * Presses the page's button `id` from the page's own script. WebDriver's element click waits
 * for input handling that WebKit holds back while the window is minimised or going away, so
 * the buttons that minimise and close are pressed this way. Errors are ignored: the window
 * may be gone before WebDriver hears back.
 */
export function pressInPage(driver, id) {
  return within(
    driver.executeScript(`setTimeout(() => document.getElementById(arguments[0]).click(), 0)`, id),
    20000,
    `press on ${id}`,
  ).catch(() => {});
}

/**
 * A stand-in for the desktop's default programs, in `folder`: for every MIME type of
 * `mimeTypes` (x-scheme-handler/https, inode/directory, ...) the system's default program is
 * one that writes the address it was given as a line of a file. `env` makes the program use
 * it; `opened()` answers the lines written so far.
 */
export function standInOpener(folder, mimeTypes) {
  mkdirSync(folder, { recursive: true });
  const opened = join(folder, 'opened.txt');
  const program = join(folder, 'open.sh');
  writeFileSync(program, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(program, 0o755);
  mkdirSync(join(folder, 'data', 'applications'), { recursive: true });
  mkdirSync(join(folder, 'config'), { recursive: true });
  writeFileSync(
    join(folder, 'data', 'applications', 'stand-in.desktop'),
    `[Desktop Entry]\nType=Application\nName=Stand-in\nExec=${program} %u\nMimeType=${mimeTypes.join(';')};\n`,
  );
  writeFileSync(
    join(folder, 'config', 'mimeapps.list'),
    `[Default Applications]\n${mimeTypes.map((type) => `${type}=stand-in.desktop\n`).join('')}`,
  );
  return {
    env: { XDG_DATA_HOME: join(folder, 'data'), XDG_CONFIG_HOME: join(folder, 'config') },
    opened: () => (existsSync(opened) ? readFileSync(opened, 'utf8') : ''),
  };
}

/**
 * Drags `uris` onto the screen point `target` ({x, y}) and drops them there, as from a file
 * manager: a GTK window (drag_source.py) offers them as text/uri-list and xdotool moves the
 * real pointer, so the drop travels the X drag-and-drop protocol. Resolves when the drag is
 * over; the pointer keeps moving until each step has been seen, never for a fixed time.
 */
export async function dragFiles(display, uris, target) {
  const env = { ...process.env, DISPLAY: display };
  const source = spawn(new URL('drag_source.py', import.meta.url).pathname, uris, {
    stdio: ['ignore', 'pipe', 'inherit'],
    env,
  });
  let said = '';
  source.stdout.on('data', (chunk) => (said += chunk.toString()));
  const xdotool = (...args) => execFileSync('xdotool', args.map(String), { env });
  try {
    const [, x, y] = (await waitFor(() => said.match(/^ready (\d+) (\d+)$/m), { what: 'the drag source' })).map(Number);
    xdotool('mousemove', x, y, 'mousedown', 1);
    // GTK starts a drag once the pointer has moved a few pixels with the button held.
    let step = 0;
    await waitFor(() => {
      step += 1;
      xdotool('mousemove', x + 4 * step, y + 4 * step);
      return said.includes('begin\n');
    }, { what: 'the drag to begin' });
    await waitFor(() => {
      step += 1;
      xdotool('mousemove', target.x + (step % 2), target.y);
      return said.includes('accepted\n');
    }, { what: 'the target to accept the drag' });
    xdotool('mouseup', 1);
    await waitFor(() => said.includes('end\n'), { what: 'the end of the drag' });
  } finally {
    await endProcess(source);
  }
}

/** Runs FFmpeg with a lavfi source and fails when it does. */
export function makeClip(path, filter, seconds) {
  const result = spawnSync(
    'ffmpeg',
    ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', filter, '-t', String(seconds),
     '-pix_fmt', 'yuv420p', '-c:v', 'libx264', '-preset', 'ultrafast', path],
    { stdio: ['ignore', 'ignore', 'pipe'] },
  );
  if (result.status !== 0) throw new Error(`ffmpeg failed: ${result.stderr}`);
  return path;
}

/** Log records of one level in the program's standard error ("info", "error", ...). */
export function records(stderr, level) {
  return stderr.split('\n').filter((line) => line.includes(`[Framora_app] [${level}]`));
}
