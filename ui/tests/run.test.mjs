// A run from the page: the request, the live preview, progress merged from out-of-order
// events, the result lines, a failure and a cancel.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { READY, commandError, makePicture, startBrowser } from './support/page.mjs';

const CLIP = READY.get_video_info.ok;
const RESULT = {
  video_name: 'clip',
  output_dir: '/home/ann/Videos/extracted_frames/clip',
  frames: [],
  total_scenes: 12,
};

const event = (fields) => ({
  video_name: 'clip',
  current_frame: 15,
  total_frames: 225,
  scene_count: 1,
  status: 'processing',
  current_timestamp: null,
  current_frame_path: null,
  ...fields,
});

describe('a run', () => {
  let browser;
  let pictures;
  before(async () => {
    browser = await startBrowser();
    pictures = [1, 2].map((n) =>
      makePicture(join(browser.scratch, `scene_00${n}.jpg`), n === 1 ? '320x180' : '160x90'),
    );
  });
  after(() => browser?.close());

  // A page with the clip chosen and the default folder in place, and Start pressed.
  async function started() {
    const page = await browser.openWithVideo(CLIP.path);
    await page.startRun();
    return page;
  }

  const progressLine = (page) => page.text('[data-testid=progress-line]');
  // The bar's filled part: the whole bar scaled down from its left end.
  const barFill = (page) =>
    page.page.$eval('[data-testid=progress-bar]', (bar) => bar.style.transform);

  it('sends the request, shows the run live, and ends with the count and folder', async () => {
    const page = await started();
    const [run] = await page.calls('extract_keyframes');
    assert.deepEqual(run.args, {
      videoPath: CLIP.path,
      outputBaseDir: READY.get_default_output_dir.ok,
      sceneThreshold: 0.35,
      minSceneFrames: 15,
      scaleFactor: 1,
      imageFormat: 'jpg',
      lang: 'en',
    });
    // The console starts afresh; until the first event the inert drop zone stays.
    assert.deepEqual(await page.lines(), ['🚀 Task started: Analyzing keyframes...']);
    assert.equal(await page.button('Processing Video...').isDisabled(), true);
    assert.equal(await page.page.getByTestId('dropzone').getAttribute('aria-disabled'), 'true');
    for (const slider of await page.page.getByRole('slider').all())
      assert.equal(await slider.isDisabled(), true);

    await page.emit('extraction-progress', event({ current_frame: 30 }));
    await page.page.getByTestId('preview').waitFor();
    assert.match(await page.text('[data-testid=preview]'), /Engine initializing\.\.\./);

    // A key frame written late arrives after a later reading event: nothing goes back.
    await page.emit(
      'extraction-progress',
      event({
        current_frame: 90,
        scene_count: 3,
        current_timestamp: 5.4,
        current_frame_path: pictures[0],
      }),
    );
    await page.emit(
      'extraction-progress',
      event({
        current_frame: 61,
        scene_count: 2,
        current_timestamp: 4.07,
        current_frame_path: pictures[1],
      }),
    );
    assert.equal(await progressLine(page), 'Progress: 40% | 90/225 frames');
    assert.equal(await barFill(page), 'scaleX(0.4)');
    const facts = await page.text('[data-testid=preview]');
    assert.match(
      facts,
      /📐 640×360🎞️ 30 FPS⏱️ 00:00:15🖼️ Extracted 3 frames⏱️ Current frame 00:00:04$/,
    );
    // The newest event's picture, loaded again through the picture address each time.
    const preview = page.page.getByRole('img', { name: 'Current frame' });
    await page.page.waitForFunction(
      () => document.querySelector('img[alt="Current frame"]')?.naturalWidth === 160,
    );
    const src = await preview.getAttribute('src');
    assert.match(src, /^\/__picture__\/.*scene_002\.jpg\?t=\d+$/);
    // Events between key frames leave the picture alone, so a load under way is not restarted.
    await page.emit(
      'extraction-progress',
      event({ current_frame: 135, scene_count: 2, current_frame_path: pictures[1] }),
    );
    assert.equal(await progressLine(page), 'Progress: 60% | 135/225 frames');
    assert.equal(await preview.getAttribute('src'), src);

    await page.emit(
      'extraction-progress',
      event({ current_frame: 225, scene_count: 12, status: 'saving' }),
    );
    await page.emit('extraction-progress', event({ current_frame: 200, scene_count: 12 }));
    assert.equal(await progressLine(page), 'Saving... | 225/225 frames');

    await page.page.getByRole('button', { name: 'Change Language' }).click();
    await page.answer('extract_keyframes', { ok: RESULT });
    const lines = await page.waitForLines(3);
    assert.deepEqual(lines, [
      '🚀 Task started: Analyzing keyframes...',
      '✅ 处理圆满完成! 共提取精彩瞬间: 12',
      `📁 已保存至: ${RESULT.output_dir}`,
    ]);
    // Back to idle with the same video; progress gone.
    await page.page.getByTestId('dropzone').waitFor();
    assert.equal(await page.page.getByTestId('progress-line').count(), 0);
    assert.equal(await page.button('立即开始提取').isDisabled(), false);

    // The folder line opens the folder.
    await page.page.getByRole('button', { name: `📁 已保存至: ${RESULT.output_dir}` }).click();
    await page.waitForCalls('plugin:opener|open_path');
    assert.deepEqual((await page.calls('plugin:opener|open_path'))[0].args, {
      path: RESULT.output_dir,
    });
    await page.close();
  });

  it('shows a key frame once its writer has put it in place, in every format', async () => {
    // An event names a picture as soon as its frame is found; the writer renames it into
    // place later, and until then its address answers 404.
    for (const format of ['jpg', 'png', 'webp']) {
      const page = await started();
      const written = makePicture(join(browser.scratch, `early_1.${format}`), '320x180');
      const early = join(browser.scratch, `early_2.${format}`);
      const shownWidth = () =>
        page.page.$$eval('img[alt="Current frame"]', (images) =>
          images.map((image) => (image.complete ? image.naturalWidth : -1)),
        );
      await page.emit('extraction-progress', event({ current_frame_path: written }));
      await page.page.waitForFunction(
        () => document.querySelector('img[alt="Current frame"]')?.naturalWidth === 320,
      );
      const failed = page.page.waitForResponse(
        (response) => response.url().includes(`early_2.${format}`) && response.status() === 404,
      );
      await page.emit(
        'extraction-progress',
        event({ current_frame: 30, scene_count: 2, current_frame_path: early }),
      );
      await failed;
      await page.settled();
      // Meanwhile the picture before stays; nothing shows broken.
      assert.deepEqual(await shownWidth(), [320], format);
      makePicture(early, '160x90');
      await page.emit(
        'extraction-progress',
        event({ current_frame: 45, scene_count: 2, current_frame_path: early }),
      );
      await page.page.waitForFunction(
        () => document.querySelector('img[alt="Current frame"]')?.naturalWidth === 160,
      );
      assert.match(
        await page.page.getByRole('img', { name: 'Current frame' }).getAttribute('src'),
        new RegExp(`early_2\\.${format}\\?t=\\d+$`),
      );
      // The browser reports each 404 it met on the way; those are the point here.
      const notFound = /status of 404/;
      page.errors.splice(0, Infinity, ...page.errors.filter((error) => !notFound.test(error)));
      await page.close();
    }
  });

  it('reports a failed run, and its request carries the language after a switch', async () => {
    const page = await browser.openWithVideo(CLIP.path);
    await page.page.getByRole('button', { name: 'Change Language' }).click();
    await page.startRun();
    assert.equal((await page.calls('extract_keyframes'))[0].args.lang, 'zh');
    await page.answer('extract_keyframes', commandError('无法创建输出目录'));
    assert.deepEqual(await page.waitForLines(2), [
      '🚀 任务启动：正在分析关键帧...',
      '❌ Interrupted: 无法创建输出目录',
    ]);
    const colour = await page.page
      .locator('[data-testid=console] > div')
      .last()
      .evaluate((l) => getComputedStyle(l).color);
    assert.equal(colour, 'rgb(248, 113, 113)');
    await page.page.getByTestId('dropzone').waitFor();
    await page.close();
  });

  it('cancels: asks the program, and the run ends with what it saved', async () => {
    const page = await started();
    await page.emit('extraction-progress', event({ current_frame: 45, scene_count: 2 }));
    await page.button('Cancel Operation').click();
    await page.waitForCalls('cancel_extraction');
    assert.deepEqual((await page.calls('cancel_extraction'))[0].args, {});
    await page.answer('extract_keyframes', { ok: { ...RESULT, total_scenes: 2 } });
    const lines = await page.waitForLines(3);
    assert.equal(lines[1], '✅ Extraction complete! Total scenes extracted: 2');
    assert.equal(await page.button('Cancel Operation').count(), 0);
    await page.close();
  });

  it('guards the share when the total is 0 or passed', async () => {
    const page = await started();
    await page.emit('extraction-progress', event({ current_frame: 15, total_frames: 0 }));
    assert.equal(await progressLine(page), 'Progress: 0% | 15/0 frames');
    assert.equal(await barFill(page), 'scaleX(0)');
    await page.emit('extraction-progress', event({ current_frame: 330, total_frames: 300 }));
    await page.emit('extraction-progress', event({ current_frame: 250, total_frames: 250 }));
    assert.equal(await progressLine(page), 'Progress: 100% | 330/250 frames');
    assert.equal(await barFill(page), 'scaleX(1)');
    await page.close();
  });

  it('numbers every line and keeps the newest in view', async () => {
    const page = await browser.open();
    for (let n = 0; n < 100; n++) await page.emit('file-drop', { paths: [] });
    const lines = page.page.locator('[data-testid=console] > div');
    assert.equal(await lines.count(), 100);
    assert.match(await lines.last().innerText(), /^\[100\]/);
    assert.match(await lines.nth(8).innerText(), /^\[09\]/);
    const box = await page.page.$eval('[data-testid=console]', (list) => ({
      hidden: list.scrollHeight - list.clientHeight,
      scrolled: list.scrollTop,
    }));
    assert.ok(box.hidden > 0 && Math.abs(box.hidden - box.scrolled) <= 1, JSON.stringify(box));
    await page.close();
  });

  it('starts nothing without a folder, keeping the console', async () => {
    const page = await browser.openWithVideo(CLIP.path, {
      answers: { get_default_output_dir: { ok: '' } },
      dialogs: [{ ok: null }, { ok: '/media/out' }],
    });
    await page.button('Start Extraction').click();
    assert.deepEqual(await page.waitForLines(2), [
      '📹 clip (640x360)',
      '⚠️ Please select a video and output directory first.',
    ]);
    assert.equal((await page.calls('extract_keyframes')).length, 0);
    // A cancelled folder dialog changes nothing; a chosen folder is then used.
    const chooseFolder = () => page.page.getByRole('button', { name: 'Output Directory' }).click();
    await chooseFolder();
    await page.waitForCalls('plugin:dialog|open', 2);
    assert.deepEqual((await page.calls('plugin:dialog|open'))[1].args, { directory: true });
    await chooseFolder();
    await page.waitForOutputDir('/media/out');
    await page.startRun();
    assert.equal((await page.calls('extract_keyframes'))[0].args.outputBaseDir, '/media/out');
    await page.settled();
    assert.equal((await page.lines()).length, 1, 'the run starts a new console');
    await page.close();
  });
});
