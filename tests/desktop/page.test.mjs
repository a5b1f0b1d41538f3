// The page as a user meets it, in the real window with the real back end and FFmpeg: a video
// given on the command line, one chosen through the dialog and one dragged onto the window, a
// run that succeeds, one that is cancelled and one that fails, the output folder opened from
// the console, and the Chinese texts. One program start; the steps build on each other.
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, it } from 'node:test';

import { By } from 'selenium-webdriver';

import { dragFiles, invoke, makeClip, standInOpener, startDisplay, startWindow, waitFor } from './support/desktop.mjs';

// The console's lines without their number and time: "[01][10:32:05 AM] text" -> "text".
const LINES = `return [...document.querySelectorAll('[data-testid=console] > div')]
  .filter((line) => line.children.length > 1)
  .map((line) => line.children[1].textContent.replace(/^\\[[^\\]]*\\] /, ''));`;

// From now on, what the page shows of a run: every progress line and bar fill it draws, and
// every preview picture that loads.
const WATCH_RUN = `
  const seen = (window.seen = { progress: [], bars: [], pictures: [] });
  new MutationObserver(() => {
    const line = document.querySelector('[data-testid=progress-line]');
    if (line) seen.progress.push(line.textContent);
    const bar = document.querySelector('[data-testid=progress-bar]');
    if (bar) seen.bars.push(bar.style.transform);
  }).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  document.addEventListener('load', (event) => {
    const img = event.target;
    if (img.tagName === 'IMG' && img.closest('[data-testid=preview]')) {
      seen.pictures.push({ src: img.getAttribute('src'), width: img.naturalWidth });
    }
  }, true);`;

const PROGRESS = /^(Progress: \d+%|Saving\.\.\.) \| \d+\/\d+ frames$/;

describe('the page in the window', () => {
  let display;
  let window;
  let driver;
  let scratch;
  let opener;
  const clips = {};
  const outputBase = () => join(scratch, 'pictures');

  const lines = () => driver.executeScript(LINES);
  async function waitForLines(count) {
    await waitFor(async () => (await lines()).length >= count, { what: `${count} console lines` });
    return lines();
  }
  // A run empties the console and starts it with its first line; waits for its last.
  async function runEnded() {
    await waitFor(
      async () => {
        const now = await lines();
        return now[0]?.startsWith('🚀') && /^(📁 |❌ Interrupted)/.test(now.at(-1));
      },
      { timeoutMs: 60000, what: 'the end of the run' },
    );
    return lines();
  }
  // The whole text of an element; WebDriver's visible text leaves out names cut with an ellipsis.
  const text = (css) => driver.executeScript('return document.querySelector(arguments[0]).textContent', css);
  const button = (caption) => driver.findElement(By.xpath(`//button[normalize-space()='${caption}']`));
  const scenePictures = (folder) => readdirSync(folder).filter((name) => /^scene_\d{3}_.*\.jpg$/.test(name));

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), 'framora-page-'));
    clips.launch = makeClip(join(scratch, 'launch.mp4'), 'testsrc2=size=160x120:rate=15', 1);
    // Three solid colours: three scenes, known by construction.
    clips.scenes = makeClip(
      join(scratch, 'scenes.mp4'),
      'color=c=red:s=320x240:r=15:d=2[a];color=c=blue:s=320x240:r=15:d=2[b];' +
        'color=c=green:s=320x240:r=15:d=2[c];[a][b][c]concat=n=3[out0]',
      6,
    );
    clips.long = makeClip(join(scratch, 'long.mp4'), 'testsrc2=size=640x360:rate=15', 120);
    const notAFolder = join(scratch, 'not-a-folder');
    writeFileSync(notAFolder, '');
    // The file manager that open_path hands a folder to.
    opener = standInOpener(join(scratch, 'desktop'), ['inode/directory']);

    display = await startDisplay();
    window = await startWindow(display.display, {
      args: [clips.launch],
      env: {
        FRAMORA_DIALOG_ANSWERS: JSON.stringify([clips.scenes, outputBase(), notAFolder]),
        ...opener.env,
      },
    });
    driver = window.driver;
  });

  after(async () => {
    await window?.stop();
    await display?.stop();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  it('takes the video it was started with, after the start-up chain', async () => {
    assert.deepEqual(await waitForLines(1), ['📹 launch (160x120)']);
    const stage = await text('[data-testid=dropzone]');
    assert.match(stage, /launch.*160x120/);
  });

  it('takes a video from the dialog and a folder from the folder dialog', async () => {
    await driver.findElement(By.css('[data-testid=dropzone]')).click();
    assert.deepEqual(await waitForLines(2), ['📹 launch (160x120)', '📹 scenes (320x240)']);
    await driver.findElement(By.css('button[aria-label="Output Directory"]')).click();
    const field = driver.findElement(By.css('input[type=text]'));
    await waitFor(async () => (await field.getAttribute('value')) === outputBase(), { what: 'the chosen folder' });
  });

  it('runs: progress line and bar, then the count and the folder; the pictures are on disk', async () => {
    await driver.executeScript(WATCH_RUN);
    await button('Start Extraction').click();
    const folder = join(outputBase(), 'scenes');
    assert.deepEqual(await runEnded(), [
      '🚀 Task started: Analyzing keyframes...',
      '✅ Extraction complete! Total scenes extracted: 3',
      `📁 Saved to: ${folder}`,
    ]);
    assert.equal(scenePictures(folder).length, 3);
    const seen = await driver.executeScript('return window.seen');
    assert.ok(seen.progress.length > 0 && seen.progress.every((text) => PROGRESS.test(text)), seen.progress.join('\n'));
    assert.ok(seen.bars.some((fill) => parseFloat(fill.replace('scaleX(', '')) > 0), seen.bars.join(' '));
    // Back to idle: no progress, the same video, Start ready again.
    assert.equal((await driver.findElements(By.css('[data-testid=progress-line]'))).length, 0);
    assert.equal(await button('Start Extraction').isEnabled(), true);
  });

  it('opens a run\'s folder from its console line, and no other folder', async () => {
    const folder = join(outputBase(), 'scenes');
    await driver.findElement(By.xpath(`//button[contains(., 'Saved to')]`)).click();
    await waitFor(() => opener.opened().endsWith('\n'), { what: 'the file manager' });
    assert.equal(opener.opened(), `${folder}\n`);
    for (const path of [scratch, outputBase(), '/etc', join(folder, '..', '..')]) {
      const refused = await invoke(driver, 'plugin:opener|open_path', { path });
      assert.match(refused.err ?? '', /only opens the output folders of this program's runs/, path);
    }
    assert.equal(opener.opened(), `${folder}\n`);
  });

  it('takes a video dragged from a file manager and dropped on the window', async () => {
    const { x, y } = (await invoke(driver, 'plugin:window|outer_position')).ok;
    const drop = (...uris) => dragFiles(display.display, uris, { x: x + 600, y: y + 300 });
    const before = (await lines()).length;
    // Nothing that is a local file: nothing for the page. Several files: not a video.
    await drop('https://example.org/a.mp4');
    await drop(pathToFileURL(clips.scenes).href, pathToFileURL(clips.long).href);
    await drop(pathToFileURL(clips.long).href);
    const after = (await waitForLines(before + 2)).slice(before);
    assert.deepEqual(after, ['❌ Error: Please drop one video file at a time', '📹 long (640x360)']);
    assert.match(window.app.stderr(), /window main: 1 dropped, 0 of them files/);
    // The window took the drops itself: WebKit showed no dropped file.
    assert.equal(await driver.getCurrentUrl(), 'framora://app/index.html');
  });

  it('shows the live preview through the picture scheme, and a cancel keeps what was saved', async () => {
    await driver.executeScript(WATCH_RUN);
    await button('Start Extraction').click();
    const picture = await waitFor(
      () => driver.executeScript('return window.seen.pictures.find((p) => p.width > 0)'),
      { what: 'a preview picture' },
    );
    assert.match(picture.src, /^framora-picture:\/\/localhost\/.*long.*\.jpg\?t=\d+$/);
    assert.equal(picture.width, 640);
    assert.match(await text('[data-testid=progress-line]'), PROGRESS);
    assert.match(await text('[data-testid=preview]'), /long.*640×360/);

    await button('Cancel Operation').click();
    const [, done, saved] = await runEnded();
    const count = Number(done.match(/^✅ Extraction complete! Total scenes extracted: (\d+)$/)?.[1]);
    const folder = join(outputBase(), 'long');
    assert.equal(saved, `📁 Saved to: ${folder}`);
    assert.ok(count >= 1, done);
    assert.equal(scenePictures(folder).length, count);
  });

  it('speaks Chinese after the language switch, the back end\'s errors included', async () => {
    await driver.findElement(By.css('button[aria-label="Change Language"]')).click();
    await waitFor(async () => (await driver.findElements(By.xpath("//button[normalize-space()='立即开始提取']"))).length === 1, {
      what: 'the Chinese Start button',
    });
    const body = await driver.findElement(By.css('body')).getText();
    for (const text of ['控制台输出', '控制中心', '输出路径', '场景灵敏度', '关键帧检测 (AI场景)']) {
      assert.ok(body.includes(text), text);
    }
    assert.deepEqual(await invoke(driver, 'plugin:window|title'), { ok: 'Framora' });

    // A folder that is a file: the run fails, in the page's language.
    await driver.findElement(By.css('button[aria-label="输出路径"]')).click();
    const field = driver.findElement(By.css('input[type=text]'));
    await waitFor(async () => (await field.getAttribute('value')).endsWith('not-a-folder'), { what: 'the folder' });
    await button('立即开始提取').click();
    const [started, failed, ...rest] = await runEnded();
    assert.equal(started, '🚀 任务启动：正在分析关键帧...');
    assert.match(failed, /^❌ Interrupted: 创建输出目录失败: /);
    assert.deepEqual(rest, []);
  });
});
