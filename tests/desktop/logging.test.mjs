// The log filter variable, with two programs started at once: each is an independent
// process with its own window, and each writes the records its filter admits.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, describe, it } from 'node:test';

import { invoke, records, startDisplay, startWindow, version, within } from './support/desktop.mjs';

describe('two programs with different log filters', () => {
  let display;
  const windows = {};

  before(async () => {
    display = await startDisplay();
    [windows.error, windows.debug] = await Promise.all([
      startWindow(display.display, { env: { FRAMORA_LOG: 'error' } }),
      startWindow(display.display, { env: { FRAMORA_LOG: 'debug' } }),
    ]);
  });

  after(async () => {
    for (const window of Object.values(windows)) {
      await window.stop();
    }
    await display?.stop();
  });

  it('show two windows that answer on their own and end on their own', async () => {
    const found = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Framora$'], {
      env: { ...process.env, DISPLAY: display.display },
    });
    assert.equal(found.toString().trim().split('\n').length, 2);

    for (const window of Object.values(windows)) {
      assert.deepEqual(await invoke(window.driver, 'get_app_version'), { ok: version });
      assert.match((await invoke(window.driver, 'plugin:process|exit', { code: 1 })).err, /^permission denied/);
    }
    for (const window of Object.values(windows)) {
      await invoke(window.driver, 'plugin:window|close').catch(() => {});
      assert.deepEqual(await within(window.app.exited, 20000, 'the program to end'), { code: 0, signal: null });
    }
  });

  it('with "error" writes error records only', () => {
    const log = windows.error.app.stderr();
    assert.ok(records(log, 'error').some((line) => line.includes('permission denied: process|exit')), log);
    const lines = log.split('\n').filter((line) => line !== '');
    assert.deepEqual(lines.filter((line) => !line.includes('[Framora_app] [error]')), []);
  });

  it('with "debug" writes debug records too', () => {
    const log = windows.debug.app.stderr();
    assert.ok(records(log, 'debug').some((line) => line.includes('bridge: get_app_version')), log);
    assert.ok(records(log, 'info').length > 0, log);
    assert.ok(records(log, 'error').length > 0, log);
  });
});
