// The About dialog's update control against the stand-in program: its five states, the line
// under the version and its 3-second timer, the download's percent, and restart.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startBrowser } from './support/page.mjs';

const CHECK = 'plugin:updater|check';
const DOWNLOAD = 'plugin:updater|download_and_install';
const RESTART = 'plugin:process|restart';
// The event under which the program sends a download's steps, tagged with the call's id.
const PROGRESS = 'plugin:updater|progress';
const RELEASE = { rid: 1, version: '2.0.0', pub_date: '2025-03-01T12:00:00Z' };
const FAILURE = { err: { message: 'the manifest has an unreadable pub_date', kind: 'shell' } };

describe('the update control', () => {
  let browser;
  before(async () => (browser = await startBrowser()));
  after(() => browser?.close());

  // A page with About open; the update calls wait for the test to answer them.
  async function openAbout() {
    const page = await browser.open({
      answers: { [CHECK]: 'pending', [DOWNLOAD]: 'pending', [RESTART]: { ok: null } },
    });
    await page.button('About').click();
    return page;
  }

  // Waits until the control shows `state` with `text`, and the line under the version
  // reads `line` (null: no line).
  async function waitForLook(page, { state, text, line }) {
    await page.page.waitForFunction(
      ([s, t, l]) => {
        const control = document.querySelector('[data-testid=update-control]');
        const message = document.querySelector('[data-testid=update-message]');
        return (
          control?.dataset.state === s &&
          control.textContent.trim() === t &&
          (message?.textContent ?? null) === l
        );
      },
      [state, text, line],
    );
  }

  const control = (page) => page.page.getByTestId('update-control');

  async function step(page, event, data = {}) {
    const [{ args }] = (await page.calls(DOWNLOAD)).slice(-1);
    await page.emit(PROGRESS, { id: args.progress, event, data });
  }

  it('says it is up to date for 3 s; that timer also empties a newer check’s line', async () => {
    const page = await openAbout();
    await waitForLook(page, { state: 'idle', text: 'Check Update', line: null });
    await control(page).click();
    await waitForLook(page, { state: 'checking', text: '...', line: 'Checking for updates...' });
    assert.equal(await control(page).locator('.spinner').count(), 1);
    await page.answer(CHECK, { ok: null });
    await waitForLook(page, {
      state: 'idle',
      text: 'Check Update',
      line: 'Already on the latest version',
    });

    // Checking again at once: the first check's timer empties the new line, mid-check.
    await control(page).click();
    await waitForLook(page, { state: 'checking', text: '...', line: 'Checking for updates...' });
    await waitForLook(page, { state: 'checking', text: '...', line: null });
    await page.answer(CHECK, { ok: RELEASE });
    await waitForLook(page, {
      state: 'available',
      text: 'Update Now',
      line: 'New version available: v2.0.0',
    });
    await page.close();
  });

  it('says a check failed for 3 s, offers a new one, and writes the error to the console', async () => {
    const page = await openAbout();
    await control(page).click();
    await page.answer(CHECK, FAILURE);
    await waitForLook(page, {
      state: 'idle',
      text: 'Check Update',
      line: 'Failed to check for updates',
    });
    await waitForLook(page, { state: 'idle', text: 'Check Update', line: null });
    assert.equal(page.errors.length, 1);
    assert.match(page.errors[0], /update check failed/);
    page.errors.length = 0;
    await page.close();
  });

  it('downloads with a percent that survives closing, a failure, and an unknown size', async () => {
    const page = await openAbout();
    await control(page).click();
    await page.answer(CHECK, { ok: RELEASE });
    await control(page).click();
    await page.waitForPending(DOWNLOAD);
    assert.deepEqual((await page.calls(DOWNLOAD))[0].args.rid, RELEASE.rid);
    const found = 'New version available: v2.0.0';
    await waitForLook(page, { state: 'downloading', text: '0%', line: found });
    await step(page, 'Started', { contentLength: 2000 });
    await step(page, 'Progress', { chunkLength: 500 });
    await step(page, 'Progress', { chunkLength: 9 });
    await waitForLook(page, { state: 'downloading', text: '25%', line: found });

    // Closed and opened again: the download still runs and shows where it is.
    await page.page.getByRole('dialog').getByRole('button', { name: 'Close' }).click();
    await step(page, 'Progress', { chunkLength: 491 });
    await page.button('About').click();
    await waitForLook(page, { state: 'downloading', text: '50%', line: found });

    // A failure stays on show; a new check finds the release again.
    await page.answer(DOWNLOAD, FAILURE);
    await waitForLook(page, {
      state: 'idle',
      text: 'Check Update',
      line: 'Download or install failed',
    });
    await control(page).click();
    await page.answer(CHECK, { ok: RELEASE });
    await control(page).click();
    // The second download starts at the first one's last percent and, its size unknown,
    // stays there.
    await waitForLook(page, { state: 'downloading', text: '50%', line: found });
    await step(page, 'Started');
    await step(page, 'Progress', { chunkLength: 4000 });
    await waitForLook(page, { state: 'downloading', text: '50%', line: found });
    await step(page, 'Finished');
    await waitForLook(page, { state: 'ready', text: 'Restart Now', line: found });
    await page.answer(DOWNLOAD, { ok: null });

    await control(page).click();
    await page.waitForCalls(RESTART);
    assert.equal(page.errors.length, 1);
    assert.match(page.errors[0], /download or install failed/);
    page.errors.length = 0;
    await page.close();
  });
});
