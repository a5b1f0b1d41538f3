// Pictures of the real window under Xvfb, for a person without a desktop: the whole screen
// with the window at start, the page as WebDriver sees it, and the window after a run of the
// sample clip.
//
//   node scripts/screenshots.mjs BUILD_DIR OUTPUT_DIR
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const [buildDir = 'build', outputDir = join(buildDir, 'screenshots')] = process.argv.slice(2);
process.env.FRAMORA_BUILD_DIR = resolve(buildDir);
const { invoke, startDisplay, startWindow, version, waitFor } = await import('../tests/e2e/support/desktop.mjs');

mkdirSync(outputDir, { recursive: true });
const scratch = mkdtempSync(join(tmpdir(), 'framora-screenshots-'));
const display = await startDisplay();
const screen = (name) => {
  execFileSync('import', ['-window', 'root', join(outputDir, name)], { env: { ...process.env, DISPLAY: display.display } });
  console.log(`screenshots: ${join(outputDir, name)}`);
};
let window;
try {
  window = await startWindow(display.display);
  const { driver } = window;
  await waitFor(() => driver.executeScript(`return document.getElementById('version').textContent === arguments[0]`, version), {
    what: 'the version',
  });
  screen('window.png');
  writeFileSync(join(outputDir, 'page.png'), await driver.takeScreenshot(), 'base64');
  console.log(`screenshots: ${join(outputDir, 'page.png')}`);

  const sample = resolve(buildDir, 'sample', 'sample.mp4');
  if (existsSync(sample)) {
    const answer = await invoke(driver, 'extract_keyframes', {
      videoPath: sample, outputBaseDir: scratch, sceneThreshold: 0.35, minSceneFrames: 15,
      scaleFactor: 1, imageFormat: 'jpg', lang: 'en',
    });
    if (answer.err) throw new Error(`the sample run failed: ${answer.err}`);
    await waitFor(
      () => driver.executeScript(`const img = document.getElementById('preview'); return img && img.complete && img.naturalWidth > 0;`),
      { what: 'the preview picture' },
    );
    screen('after-run.png');
  }
  await invoke(driver, 'plugin:window|close').catch(() => {});
} finally {
  await window?.session.stop();
  await window?.app.stop();
  await display.stop();
  rmSync(scratch, { recursive: true, force: true });
}
