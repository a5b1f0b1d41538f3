// The window under faults and attack: an upscaler that hangs (Cancel ends it, and so does
// closing the window, each with everything it started), and picture addresses made to reach
// outside a run's folders.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

// The program runs from a folder of its own, with the hanging stand-in beside it where the
// upscaler is looked for; the support module takes the program's folder from the
// environment when it loads.
const buildDir = process.env.FRAMORA_BUILD_DIR ?? new URL('../../build', import.meta.url).pathname;
const scratch = mkdtempSync(join(tmpdir(), 'framora-faults-'));
const programDir = join(scratch, 'bin');
mkdirSync(join(programDir, 'resources', 'bin', 'models'), { recursive: true });
copyFileSync(join(buildDir, 'framora'), join(programDir, 'framora'));
symlinkSync(join(buildDir, 'tests', 'standins', 'standin-upscaler-hangs'), join(programDir, 'realesrgan-ncnn-vulkan'));
process.env.FRAMORA_BUILD_DIR = programDir;
// This machine may have no GPU: the stand-in is started all the same.
process.env.FRAMORA_UPSCALER = 'always';
const { invoke, makeClip, pressInPage, startDisplay, startWindow, waitFor, within } = await import('./support/desktop.mjs');

const pidsFile = join(programDir, 'realesrgan-ncnn-vulkan.pids');

const alive = (pid) => {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return !['Z', 'X'].includes(stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3));
  } catch {
    return false;
  }
};

/** Starts a run at 2x in the page without waiting for it; window.answer gets its reply. */
function startRun(driver, clip, outputBase) {
  return driver.executeScript(
    `window.answer = undefined;
     window.__FRAMORA__.invoke('extract_keyframes', {
       videoPath: arguments[0], outputBaseDir: arguments[1], sceneThreshold: 0.35,
       minSceneFrames: 15, scaleFactor: 2, imageFormat: 'jpg', lang: 'en',
     }).then((ok) => { window.answer = { ok }; }, (err) => { window.answer = { err: String(err) }; });`,
    clip,
    outputBase,
  );
}

/** The upscaler stand-in's id and its helper's, once it hangs. */
async function hangingUpscaler() {
  await waitFor(() => existsSync(pidsFile), { what: 'the upscaler to hang' });
  const [upscaler, helper] = readFileSync(pidsFile, 'utf8').trim().split(' ').map(Number);
  rmSync(pidsFile);
  assert.ok(alive(upscaler) && alive(helper));
  return { upscaler, helper };
}

describe('the window under faults', () => {
  let display;
  let clip;

  before(async () => {
    display = await startDisplay();
    clip = makeClip(join(scratch, 'clip.mp4'), 'testsrc2=size=160x120:rate=15', 2);
  });

  after(async () => {
    await display?.stop();
    rmSync(scratch, { recursive: true, force: true });
  });

  it('ends a hanging upscaler on Cancel, and on closing the window, with what it started', async () => {
    const window = await startWindow(display.display);
    try {
      const { driver, app } = window;
      const outputBase = join(scratch, 'out');
      await startRun(driver, clip, outputBase);
      const first = await hangingUpscaler();
      assert.deepEqual(await invoke(driver, 'cancel_extraction'), { ok: null });
      const answer = await waitFor(() => driver.executeScript('return window.answer'), { what: 'the answer' });
      assert.ok(answer.ok, JSON.stringify(answer));
      await waitFor(() => !alive(first.upscaler) && !alive(first.helper), { what: 'the upscaler to end' });
      // Every picture stays, at its own size, in the temporary folder; none is half written.
      const raw = readdirSync(join(answer.ok.output_dir, '.temp_raw_1x'));
      assert.equal(raw.length, answer.ok.total_scenes);
      assert.deepEqual(readdirSync(answer.ok.output_dir), ['.temp_raw_1x']);

      await startRun(driver, clip, join(scratch, 'out-again'));
      const second = await hangingUpscaler();
      await pressInPage(driver, 'close');
      assert.deepEqual(await within(app.exited, 20000, 'the program to end'), { code: 0, signal: null });
      await waitFor(() => !alive(second.upscaler) && !alive(second.helper), { what: 'the upscaler to end with the program' });
    } finally {
      await window.stop();
    }
  });

  it('serves a run picture with the page query, and nothing outside the run', async () => {
    const window = await startWindow(display.display);
    try {
      const { driver } = window;
      const answer = await invoke(driver, 'extract_keyframes', {
        videoPath: clip, outputBaseDir: join(scratch, 'pictures'), sceneThreshold: 0.35,
        minSceneFrames: 15, scaleFactor: 1, imageFormat: 'jpg', lang: 'en',
      });
      assert.ok(answer.ok, JSON.stringify(answer));
      const folder = answer.ok.output_dir;
      const picture = answer.ok.frames[0].path;
      const secret = join(scratch, 'secret.jpg');
      copyFileSync(picture, secret);
      const encodedFolder = encodeURIComponent(folder);
      const load = (address) =>
        driver.executeAsyncScript(
          `const done = arguments[arguments.length - 1];
           const img = new Image();
           img.onload = () => done('loaded ' + img.naturalWidth);
           img.onerror = () => done('refused');
           img.src = arguments[0];`,
          address,
        );
      const origin = 'framora-picture://localhost/';
      const pictureAddress = await driver.executeScript('return window.__FRAMORA__.pictureUrl(arguments[0])', picture);
      assert.equal(await load(`${pictureAddress}?t=${Date.now()}`), 'loaded 160');
      for (const address of [
        origin + encodeURIComponent(`${folder}/../../secret.jpg`),
        `${origin}${encodedFolder}%2F%2e%2e%2F%2e%2e%2Fsecret.jpg`,
        `${origin}${encodedFolder}%2F%252e%252e%2F%252e%252e%2Fsecret.jpg`,
        `${origin}${encodedFolder}/../../secret.jpg`,
        `${pictureAddress}%00.jpg`,
        origin + encodeURIComponent(secret),
      ]) {
        assert.equal(await load(address), 'refused', address);
      }
    } finally {
      await window.stop();
    }
  });
});
