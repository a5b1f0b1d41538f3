// The About dialog's self-update in the real window: the program runs from an installation
// in the self-updating layout, checks a manifest on a local HTTPS server, downloads and
// verifies a signed package, installs it, and restarts into the new version.
//
// The new version's bin/framora is a small script that writes down that it was started (a
// second build of the program with another version would only cost time); the install
// itself, the signature check and the restart are the program's own.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { By } from 'selenium-webdriver';

import { invoke, startDisplay, startWindow, version, waitFor, within } from './support/desktop.mjs';
import { makeInstallation, makeSigningKey, signedPackage, startUpdateServer } from './support/updates.mjs';

const NEW_VERSION = '99.0.0';
const MANIFEST = '/software-support/framora_updater.json';

describe('self-update from the About dialog', () => {
  let scratch;
  let display;
  let server;
  let window;
  let driver;
  let release;  // The manifest's entry for the signed package.
  let broken;  // The same for a signed package that does not install (no bin/framora).
  let restarted;  // What the new version's program writes when it starts.

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), 'framora-update-'));
    display = await startDisplay();
    server = await startUpdateServer(join(scratch, 'server'));
    const key = makeSigningKey(scratch);

    // The new version: its program records its start; a megabyte of noise makes the
    // download come in many pieces.
    restarted = join(scratch, 'restarted.txt');
    const stage = join(scratch, 'stage');
    mkdirSync(join(stage, 'bin'), { recursive: true });
    mkdirSync(join(stage, 'share', 'framora'), { recursive: true });
    writeFileSync(join(stage, 'bin', 'framora'),
      `#!/bin/sh\nprintf 'framora ${NEW_VERSION} %s\\n' "$*" > '${restarted}'\n`);
    chmodSync(join(stage, 'bin', 'framora'), 0o755);
    writeFileSync(join(stage, 'share', 'framora', 'noise.bin'), randomBytes(1 << 20));
    const archive = join(server.root, `framora-${NEW_VERSION}-linux-x86_64.tar.xz`);
    const signature = signedPackage(stage, archive, key, `framora ${NEW_VERSION} linux-x86_64`);
    release = { url: server.url(`/framora-${NEW_VERSION}-linux-x86_64.tar.xz`), signature };
    const unusable = join(scratch, 'broken');
    mkdirSync(join(unusable, 'share', 'framora'), { recursive: true });
    writeFileSync(join(unusable, 'share', 'framora', 'noise.bin'), randomBytes(1 << 16));
    broken = {
      url: server.url(`/framora-${NEW_VERSION}-broken.tar.xz`),
      signature: signedPackage(unusable, join(server.root, `framora-${NEW_VERSION}-broken.tar.xz`), key,
        `framora ${NEW_VERSION} linux-x86_64`),
    };

    mkdirSync(join(server.root, 'software-support'));
    const executable = makeInstallation(join(scratch, 'install'), version);
    // The GPU upscaler and a model, put where README says.
    const running = join(scratch, 'install', 'versions', version);
    writeFileSync(join(running, 'bin', 'realesrgan-ncnn-vulkan'), '#!/bin/sh\n', { mode: 0o755 });
    mkdirSync(join(running, 'share', 'framora', 'bin', 'models'), { recursive: true });
    writeFileSync(join(running, 'share', 'framora', 'bin', 'models', 'realesr-animevideov3-x2.bin'), 'weights');
    window = await startWindow(display.display, {
      executable,
      env: {
        FRAMORA_UPDATE_ENDPOINT: server.url(MANIFEST),
        FRAMORA_UPDATE_PUBKEY: key.setting,
        FRAMORA_UPDATE_CA_FILE: server.caFile,
      },
    });
    driver = window.driver;
    await driver.findElement(By.xpath("//header//button[normalize-space()='About']")).click();
  });

  after(async () => {
    await window?.stop();
    await server?.stop();
    await display?.stop();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  // The manifest the next check reads.
  const offer = (manifest) => writeFileSync(join(server.root, MANIFEST), JSON.stringify(manifest));
  const entry = () => ({ url: release.url, signature: release.signature });

  // What the update control shows and the line under the version (null: none).
  const look = () =>
    driver.executeScript(`
      const control = document.querySelector('[data-testid=update-control]');
      const message = document.querySelector('[data-testid=update-message]');
      return { state: control.dataset.state, text: control.textContent.trim(),
               line: message ? message.textContent : null };`);

  async function waitForLook(expected) {
    let last;
    try {
      await waitFor(async () => {
        last = await look();
        return JSON.stringify(last) === JSON.stringify(expected);
      }, { what: JSON.stringify(expected) });
    } catch (error) {
      throw new Error(`${error.message}; the dialog shows ${JSON.stringify(last)}\n${window.app.stderr()}`);
    }
  }

  const press = () => driver.findElement(By.css('[data-testid=update-control]')).click();

  it('says the program is up to date, for 3 seconds', async () => {
    offer({ version, pub_date: '2025-03-01T12:00:00Z', ...entry() });
    await waitForLook({ state: 'idle', text: 'Check Update', line: null });
    await press();
    await waitForLook({ state: 'idle', text: 'Check Update', line: 'Already on the latest version' });
    await waitForLook({ state: 'idle', text: 'Check Update', line: null });
  });

  it('says a check failed, for 3 seconds, when the manifest’s date is unreadable', async () => {
    offer({ version: NEW_VERSION, pub_date: 'last Tuesday', ...entry() });
    await press();
    await waitForLook({ state: 'idle', text: 'Check Update', line: 'Failed to check for updates' });
    await waitForLook({ state: 'idle', text: 'Check Update', line: null });
    assert.match(window.app.stderr(), /update: the check failed: .*pub_date/);
  });

  it('refuses to download a release no check found, or to install what was not downloaded', async () => {
    for (const [name, args] of [['download_and_install', { rid: 99 }], ['download', {}], ['install', {}]]) {
      const answer = await invoke(driver, `plugin:updater|${name}`, args);
      assert.equal(answer.kind, 'shell', JSON.stringify(answer));
      assert.match(answer.err, /check found|download kept/);
    }
  });

  it('keeps running, and says so, when the install that a restart waits for fails', async () => {
    offer({ version: NEW_VERSION, ...broken });
    await press();
    await waitForLook({ state: 'available', text: 'Update Now', line: `New version available: v${NEW_VERSION}` });
    // Restart is pressed the moment the download has finished, while the package is being
    // verified and unpacked.
    await driver.executeScript(`
      const dialog = document.querySelector('[role=dialog]');
      window.restartWhenReady = new MutationObserver(() => {
        const control = document.querySelector('[data-testid=update-control]');
        if (control.dataset.state !== 'ready') return;
        window.restartWhenReady.disconnect();
        control.click();
      });
      window.restartWhenReady.observe(dialog, { subtree: true, childList: true, attributes: true });`);
    await press();
    await waitForLook({ state: 'idle', text: 'Check Update', line: 'Update not installed; this version keeps running' });
    assert.match(window.app.stderr(), /restart: refused: .*holds no program bin\/framora/);
    assert.equal(readlinkSync(join(scratch, 'install', 'current')), join('versions', version));
  });

  it('downloads with a percent, installs, and restarts into the new version', async () => {
    offer({ version: NEW_VERSION, notes: 'faster', pub_date: '2025-03-01T12:00:00Z', ...entry() });
    await press();
    const found = `New version available: v${NEW_VERSION}`;
    await waitForLook({ state: 'available', text: 'Update Now', line: found });

    // Everything the control shows from now on, in order.
    await driver.executeScript(`
      window.shown = [];
      new MutationObserver(() => {
        const text = document.querySelector('[data-testid=update-control]').textContent.trim();
        if (text !== window.shown[window.shown.length - 1]) window.shown.push(text);
      }).observe(document.querySelector('[role=dialog]'),
                 { subtree: true, childList: true, characterData: true });`);
    await press();
    await waitForLook({ state: 'ready', text: 'Restart Now', line: found });
    const shown = await driver.executeScript('return window.shown');
    // The first percent is the last one of the failed install's download, which is not reset.
    const [left, ...percents] = shown.filter((text) => text.endsWith('%')).map((text) => Number.parseInt(text, 10));
    assert.equal(left, 100, shown.join(' '));
    assert.equal(shown.at(-1), 'Restart Now', shown.join(' '));
    assert.equal(percents.at(-1), 100, shown.join(' '));
    assert.ok(percents.some((p) => p > 0 && p < 100), `no percent on the way: ${shown.join(' ')}`);
    assert.deepEqual(percents, [...percents].sort((a, b) => a - b), 'the percent never goes back');

    // Pressed at once, while the install may still run (the control is ready when the
    // download has finished): the restart waits for it. Pressed from the page's own script,
    // as a WebDriver click would wait for a window that goes away (see pressInPage).
    await driver
      .executeScript(`setTimeout(() => document.querySelector('[data-testid=update-control]').click(), 0)`)
      .catch(() => {});
    assert.deepEqual(await within(window.app.exited, 20000, 'the restart'), { code: 0, signal: null });
    assert.equal(readFileSync(restarted, 'utf8'), `framora ${NEW_VERSION} --automation\n`);
    // Installed beside the old version, which stays until a later install clears it.
    assert.equal(readlinkSync(join(scratch, 'install', 'current')), join('versions', NEW_VERSION));
    assert.ok(existsSync(join(scratch, 'install', 'versions', version, 'bin', 'framora')));
    // The user's upscaler and model came along.
    const installed = join(scratch, 'install', 'versions', NEW_VERSION);
    assert.ok(existsSync(join(installed, 'bin', 'realesrgan-ncnn-vulkan')));
    assert.equal(readFileSync(join(installed, 'share', 'framora', 'bin', 'models', 'realesr-animevideov3-x2.bin'), 'utf8'),
      'weights');
  });
});
