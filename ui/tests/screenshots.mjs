// Pictures of the built page with the stand-in bridge, in both colour schemes and languages,
// idle and during a run, and with the About layer open. Usage:
//   node tests/screenshots.mjs [OUTPUT_DIR]     (default: ../build/page-screenshots)
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';

import { makePicture, startBrowser } from './support/page.mjs';

const out = resolve(
  process.argv[2] ?? new URL('../../build/page-screenshots', import.meta.url).pathname,
);
mkdirSync(out, { recursive: true });

const browser = await startBrowser();
const picture = makePicture(join(browser.scratch, 'scene_004_00-00-09.13.jpg'), '1280x720');
const video = {
  path: '/home/ann/Videos/Holiday in the mountains.mp4',
  name: 'Holiday in the mountains',
  frame_count: 5400,
  fps: 29.97,
  duration: 180.2,
  width: 1920,
  height: 1080,
};

async function shoot({ name, scheme, language, setUp }) {
  const page = await browser.open({
    answers: {
      get_video_info: { ok: video },
      'plugin:updater|check': 'pending',
      'plugin:updater|download_and_install': 'pending',
    },
    dialogs: [{ ok: video.path }],
  });
  await page.waitForOutputDir('/home/ann/Videos/extracted_frames');
  if (language === 'zh') await page.page.getByRole('button', { name: 'Change Language' }).click();
  if (scheme === 'light') await page.page.getByRole('button', { name: 'Toggle Theme' }).click();
  await setUp?.(page);
  // Let the scheme's colour change finish.
  await page.page.waitForTimeout(700);
  await page.page.screenshot({ path: join(out, `${name}-${scheme}-${language}.png`) });
  await page.close();
}

const chooseVideo = (page) => page.chooseVideo();

const running = async (page) => {
  await chooseVideo(page);
  await page.startRun();
  await page.emit('extraction-progress', {
    video_name: video.name,
    current_frame: 2295,
    total_frames: 2703,
    scene_count: 4,
    status: 'processing',
    current_timestamp: 137,
    current_frame_path: picture,
  });
  await page.page.locator('[data-testid=preview] img').waitFor();
  await page.page.waitForFunction(
    () => document.querySelector('[data-testid=preview] img').complete,
  );
};

// A finished run with other settings: the result lines, an error line and the tags they show.
const finished = async (page) => {
  await chooseVideo(page);
  await page.page.getByRole('button', { name: 'PNG' }).click();
  const scale = page.page.getByRole('slider').nth(2);
  await scale.press('ArrowRight');
  await scale.press('ArrowRight');
  await page.emit('file-drop', { paths: ['/home/ann/notes.txt'] });
  await page.startRun();
  await page.answer('extract_keyframes', {
    ok: {
      video_name: video.name,
      output_dir: '/home/ann/Videos/extracted_frames/Holiday in the mountains',
      frames: [],
      total_scenes: 12,
    },
  });
  await page.waitForLines(3);
};

// About with its update control in `state`: a check that found nothing ('latest'), is
// running, or found 1.1.0; its download at 42 %; ready to restart.
const aboutIn = (state) => async (page) => {
  await page.page.locator('header button').first().click();
  const control = page.page.getByTestId('update-control');
  await control.click();
  if (state === 'checking') return;
  await page.answer('plugin:updater|check', {
    ok: state === 'latest' ? null : { rid: 1, version: '1.1.0' },
  });
  if (state === 'latest' || state === 'available') return page.settled();
  await control.click();
  await page.waitForPending('plugin:updater|download_and_install');
  const [{ args }] = await page.calls('plugin:updater|download_and_install');
  const step = (event, data) =>
    page.emit('plugin:updater|progress', { id: args.progress, event, data });
  await step('Started', { contentLength: 1000 });
  await step('Progress', { chunkLength: 420 });
  if (state === 'ready') await step('Finished', {});
};

for (const scheme of ['dark', 'light']) {
  for (const language of ['en', 'zh']) {
    await shoot({ name: 'start', scheme, language });
    await shoot({ name: 'idle', scheme, language, setUp: chooseVideo });
    await shoot({ name: 'run', scheme, language, setUp: running });
    await shoot({ name: 'done', scheme, language, setUp: finished });
    await shoot({
      name: 'about',
      scheme,
      language,
      setUp: (page) => page.page.locator('header button').first().click(),
    });
    for (const state of ['checking', 'latest', 'available', 'downloading', 'ready']) {
      await shoot({ name: `about-${state}`, scheme, language, setUp: aboutIn(state) });
    }
  }
}
await shoot({
  name: 'tip',
  scheme: 'dark',
  language: 'en',
  setUp: (page) => page.page.locator('[role=tooltip]').first().locator('..').hover(),
});
await shoot({
  name: 'tip-upscale',
  scheme: 'light',
  language: 'zh',
  setUp: (page) => page.page.locator('[role=tooltip]').nth(2).locator('..').hover(),
});
await browser.close();
console.log(`screenshots in ${out}`);
