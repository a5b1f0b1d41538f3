// Pictures of the real window under Xvfb, for a person without a desktop: the whole screen
// with the window once its start-up has finished, then the page in both colour schemes and
// both languages, idle and during a run of a generated clip (the real back end and FFmpeg),
// and the About layer.
//
//   node scripts/screenshots.mjs BUILD_DIR OUTPUT_DIR
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const [buildDir = 'build', outputDir = join(buildDir, 'screenshots')] = process.argv.slice(2);
process.env.FRAMORA_BUILD_DIR = resolve(buildDir);
const { By, makeClip, startDisplay, startWindow, version, waitFor } = await import('../tests/desktop/support/desktop.mjs');

mkdirSync(outputDir, { recursive: true });
const scratch = mkdtempSync(join(tmpdir(), 'framora-screenshots-'));
// A minute and a half of test patterns, so that a run lasts long enough to be seen.
const clip = makeClip(
  join(scratch, 'Mountain holiday.mp4'),
  'testsrc2=s=1280x720:r=15:d=20[a];smptehdbars=s=1280x720:r=15:d=20[b];' +
    'life=s=1280x720:r=15:mold=10:ratio=0.1:death_color=#1e293b:life_color=#a855f7,trim=duration=50[c];' +
    '[a][b][c]concat=n=3[out0]',
  90,
);
const display = await startDisplay();
const say = (path) => console.log(`screenshots: ${path}`);

let window;
try {
  window = await startWindow(display.display, {
    env: { FRAMORA_DIALOG_ANSWERS: JSON.stringify([clip, join(scratch, 'pictures')]) },
  });
  const { driver } = window;
  const press = (css) => driver.findElement(By.css(css)).click();
  const script = (text, ...args) => driver.executeScript(text, ...args);
  // Presses the button whose whole text is one of `texts` (its English and Chinese caption).
  const pressButton = (...texts) =>
    driver.findElement(By.xpath(texts.map((text) => `//button[normalize-space()='${text}']`).join(' | '))).click();

  // Waits until no colour is still easing (they do for half a second after a switch; the
  // progress bar eases all through a run) and the page has drawn two frames since.
  const settled = () =>
    driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      const easing = () => document.getAnimations().some((a) =>
        a instanceof CSSTransition && a.effect.target.dataset.testid !== 'progress-bar' &&
        a.playState === 'running');
      const wait = () => (easing() ? requestAnimationFrame(wait) : requestAnimationFrame(() => requestAnimationFrame(done)));
      wait();`);

  async function shoot(name) {
    // The pointer rests on empty space, so that no button shows its hover look.
    await driver.actions().move({ x: 950, y: 470 }).perform();
    await settled();
    const path = join(outputDir, `${name}.png`);
    writeFileSync(path, await driver.takeScreenshot(), 'base64');
    say(path);
  }

  // Starts a run and waits until its preview picture and progress are on show.
  async function startRun() {
    await pressButton('Start Extraction', '立即开始提取');
    await waitFor(
      () =>
        script(`const img = document.querySelector('[data-testid=preview] img');
                return img !== null && img.complete && img.naturalWidth > 0 &&
                  document.querySelector('[data-testid=progress-bar]') !== null;`),
      { what: 'the preview picture' },
    );
  }

  // Cancels the run, unless it has ended already, and waits for its result lines.
  async function cancelRun() {
    await pressButton('Cancel Operation', '取消操作').catch(() => {});
    await waitFor(() => script(`return document.querySelector('[data-testid=preview]') === null &&
                                       document.querySelector('button .spinner') === null;`), {
      what: 'the end of the run',
    });
  }

  // Start-up finished: the version is in, the output folder filled.
  await waitFor(() => script(`return document.getElementById('version')?.textContent === arguments[0] &&
                                     document.querySelector('input[type=text]').value !== '';`, version), {
    what: 'the end of the start-up chain',
  });
  // The screen shows the page's frames a little after the page has drawn them: capture it
  // until two captures in a row agree.
  await settled();
  const capture = () => execFileSync('import', ['-window', 'root', '-define', 'png:exclude-chunks=date,time', 'png:-'], { env: { ...process.env, DISPLAY: display.display } });
  let screenPicture = capture();
  for (let tries = 0; tries < 40; tries++) {
    await new Promise((resolve) => setTimeout(resolve, 250));
    const again = capture();
    if (again.equals(screenPicture)) break;
    screenPicture = again;
  }
  writeFileSync(join(outputDir, 'window.png'), screenPicture);
  say(join(outputDir, 'window.png'));
  await shoot('start-dark-en');

  // A video and a folder, through the dialogs.
  await press('[data-testid=dropzone]');
  await waitFor(() => script(`return document.querySelectorAll('[data-testid=console] > div').length > 0 &&
                                     !!document.querySelector('[data-testid=dropzone]').textContent.match(/1280x720/);`), {
    what: 'the video details',
  });
  await press('button[aria-label="Output Directory"]');

  // Each scheme and language in turn: idle, then during a run (cancelled afterwards).
  const states = [
    { scheme: 'dark', language: 'en' },
    { scheme: 'dark', language: 'zh', toggle: 'Change Language' },
    { scheme: 'light', language: 'zh', toggle: 'Toggle Theme' },
    { scheme: 'light', language: 'en', toggle: 'Change Language' },
  ];
  for (const { scheme, language, toggle } of states) {
    if (toggle) await press(`button[aria-label="${toggle}"]`);
    await shoot(`idle-${scheme}-${language}`);
    await startRun();
    await shoot(`run-${scheme}-${language}`);
    await cancelRun();
  }

  // The About layer, in both schemes (light first, where the last state left the page).
  await press('header button:first-of-type');
  await shoot('about-light-en');
  // The layer covers the header's buttons; the page's own script presses the theme button.
  await script(`document.querySelector('button[aria-label="Toggle Theme"]').click()`);
  await shoot('about-dark-en');
  // The window may be gone before WebDriver hears back.
  await script(`window.__FRAMORA__.invoke('plugin:window|close')`).catch(() => {});
} finally {
  await window?.stop();
  await display.stop();
  rmSync(scratch, { recursive: true, force: true });
}
