// How the desktop program ends and starts again: a restart from the page, and closing the
// window while a run is still going.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { connect, invoke, makeClip, pageReady, pressInPage, program, startDisplay, startWindow, version, waitFor, within } from './support/desktop.mjs';

// The ids of the running children of process `pid` whose command is `name`.
function childrenNamed(pid, name) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const command = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (parent === pid && command === name) found.push(Number(entry));
    } catch {
      // The process ended while we looked.
    }
  }
  return found;
}

const alive = (pid) => {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
  } catch {
    return false;
  }
};

describe('the program', () => {
  let display;
  let scratch;

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), 'framora-lifecycle-'));
    display = await startDisplay();
  });

  after(async () => {
    await display?.stop();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  it('without a display says why and stops', async () => {
    const env = { ...process.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const child = spawn(program, [], { stdio: ['ignore', 'ignore', 'pipe'], env });
    let stderr = '';
    child.stderr.on('data', (chunk) => (stderr += chunk.toString()));
    const [code] = await within(once(child, 'exit'), 20000, 'the program to stop');
    assert.equal(code, 101);
    assert.match(stderr, /error while running the application: cannot open the display/);
  });

  it('restarts in its own place when the page asks, and then runs as before', async () => {
    const first = await startWindow(display.display);
    let second;
    try {
      // The answer may not reach the page, which is going away.
      await invoke(first.driver, 'plugin:process|restart').catch(() => {});
      const starts = () => first.app.stderr().split('window main: 1200x800, loading').length - 1;
      await waitFor(() => starts() === 2, { what: 'the second start' });
      await first.session.stop();

      second = await connect(first.app);
      await pageReady(second.driver);
      assert.deepEqual(await invoke(second.driver, 'get_app_version'), { ok: version });
      // The window may be gone before the answer is read back.
      await invoke(second.driver, 'plugin:window|close').catch(() => {});
      assert.deepEqual(await within(first.app.exited, 20000, 'the program to end'), { code: 0, signal: null });
    } finally {
      await second?.stop();
      await first.stop();
    }
  });

  // The pipe engine reads from an FFmpeg child, which must end with the program; the in-process
  // one stops its decode thread.
  for (const engine of ['pipe', 'inprocess']) {
    it(`ends with status 0 when the window closes during a run (${engine} engine)`, async () => {
      const clip = makeClip(join(scratch, `long-${engine}.mp4`), 'testsrc2=size=640x360:rate=15', 120);
      const window = await startWindow(display.display, { env: { FRAMORA_ENGINE: engine } });
      try {
        const { driver, app } = window;
        await driver.executeScript(
          `window.events = 0; window.answered = false;
           window.__FRAMORA__.listen('extraction-progress', () => window.events++);
           window.__FRAMORA__.invoke('extract_keyframes', {
             videoPath: arguments[0], outputBaseDir: arguments[1], sceneThreshold: 0.35,
             minSceneFrames: 15, scaleFactor: 1, imageFormat: 'jpg', lang: 'en',
           }).finally(() => { window.answered = true; });`,
          clip,
          join(scratch, `out-${engine}`),
        );
        await waitFor(() => driver.executeScript('return window.events > 0'), { what: 'the first event' });
        const ffmpeg = childrenNamed(app.child.pid, 'ffmpeg');
        assert.equal(ffmpeg.length, engine === 'pipe' ? 1 : 0, 'FFmpeg children of the run');
        assert.equal(await driver.executeScript('return window.answered'), false, 'the run is still going');

        await pressInPage(driver, 'close');
        assert.deepEqual(await within(app.exited, 20000, 'the program to end'), { code: 0, signal: null });
        for (const pid of ffmpeg) await waitFor(() => !alive(pid), { what: 'FFmpeg to end with the program' });
      } finally {
        await window.stop();
      }
    });
  }
});
