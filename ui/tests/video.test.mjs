// Choosing a video: by the dialog (chosen, probe failing, cancelled) and by dropping files.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { READY, commandError, startBrowser } from './support/page.mjs';

const CLIP = READY.get_video_info.ok;
const OTHER = { ...CLIP, path: '/home/ann/other.mkv', name: 'other', width: 1920, height: 1080 };

describe('choosing a video', () => {
  let browser;
  before(async () => (browser = await startBrowser()));
  after(() => browser?.close());

  const pick = (page) => page.page.getByTestId('dropzone').click();
  const stage = (page) => page.text('[data-testid=dropzone]');

  it('probes the chosen file and shows its details', async () => {
    const page = await browser.open({ dialogs: [{ ok: CLIP.path }] });
    await page.waitForOutputDir(READY.get_default_output_dir.ok);
    await pick(page);
    assert.deepEqual(await page.waitForLines(1), ['📹 clip (640x360)']);
    const [dialog] = await page.calls('plugin:dialog|open');
    assert.deepEqual(dialog.args, {
      filters: [{ name: 'Video', extensions: ['mp4', 'avi', 'mov', 'mkv'] }],
    });
    assert.deepEqual(
      (await page.calls('get_video_info')).map((c) => c.args),
      [{ path: CLIP.path }],
    );
    assert.equal(
      await stage(page),
      '🎞️clipClick here to change file📐 640x360🎞️ 30 FPS⏱️ 00:00:15',
    );
    assert.equal(await page.button('Start Extraction').isDisabled(), false);
    await page.close();
  });

  it('keeps the earlier details when a later probe fails, with the new path', async () => {
    const page = await browser.open({
      answers: { get_video_info: 'pending' },
      dialogs: [{ ok: CLIP.path }, { ok: '/home/ann/broken.mp4' }],
    });
    await pick(page);
    await page.answer('get_video_info', { ok: CLIP });
    await page.waitForLines(1);
    await pick(page);
    await page.answer('get_video_info', commandError('无法读取视频信息'));
    assert.deepEqual(await page.waitForLines(2), [
      '📹 clip (640x360)',
      '❌ Error: 无法读取视频信息',
    ]);
    assert.match(await stage(page), /^🎞️clipClick here/);
    // The run goes to the new path.
    await page.startRun();
    const [run] = await page.calls('extract_keyframes');
    assert.equal(run.args.videoPath, '/home/ann/broken.mp4');
    await page.close();
  });

  it('shows the file name when the first probe fails', async () => {
    const page = await browser.open({
      answers: { get_video_info: commandError('no video') },
      dialogs: [{ ok: '/home/ann/broken.mp4' }],
    });
    await pick(page);
    assert.deepEqual(await page.waitForLines(1), ['❌ Error: no video']);
    assert.equal(await stage(page), '🎞️broken.mp4Click here to change file');
    await page.close();
  });

  it('changes nothing when the dialog is cancelled, and says why when it fails', async () => {
    const page = await browser.open({
      dialogs: [{ ok: CLIP.path }, { ok: null }, commandError('no portal')],
    });
    await pick(page);
    await page.waitForLines(1);
    await pick(page);
    await page.waitForCalls('plugin:dialog|open', 2);
    await pick(page);
    assert.deepEqual(await page.waitForLines(2), ['📹 clip (640x360)', '❌ Error: no portal']);
    assert.equal((await page.calls('get_video_info')).length, 1);
    assert.match(await stage(page), /^🎞️clip/);
    await page.close();
  });
});

describe('a video given on the command line', () => {
  let browser;
  before(async () => (browser = await startBrowser()));
  after(() => browser?.close());

  const cases = [
    {
      what: 'a video, like a chosen one',
      path: '/home/ann/Other.MKV',
      lines: ['📹 other (1920x1080)'],
      probed: true,
    },
    {
      what: 'another kind of file, refused with a line',
      path: '/home/ann/notes.txt',
      lines: ['❌ Error: Not a supported video file (MP4, AVI, MOV, MKV): notes.txt'],
      probed: false,
    },
  ];
  for (const { what, path, lines, probed } of cases) {
    it(`takes ${what}, after the start-up chain`, async () => {
      const page = await browser.open({
        answers: { get_video_info: { ok: OTHER }, 'plugin:app|launch_path': { ok: path } },
      });
      assert.deepEqual(await page.waitForLines(lines.length), lines);
      assert.deepEqual(
        (await page.calls('get_video_info')).map((c) => c.args),
        probed ? [{ path }] : [],
      );
      const names = (await page.calls()).map((c) => c.name);
      assert.ok(
        names.indexOf('get_default_output_dir') < names.indexOf('plugin:app|launch_path'),
        names.join(),
      );
      await page.close();
    });
  }
});

describe('dropping files on the window', () => {
  let browser;
  before(async () => (browser = await startBrowser()));
  after(() => browser?.close());

  const drop = (page, ...paths) => page.emit('file-drop', { paths });

  it('takes one video like a chosen one', async () => {
    const page = await browser.open({ answers: { get_video_info: { ok: OTHER } } });
    await page.waitForOutputDir(READY.get_default_output_dir.ok);
    await drop(page, '/home/ann/Other.MKV');
    assert.deepEqual(await page.waitForLines(1), ['📹 other (1920x1080)']);
    assert.deepEqual(
      (await page.calls('get_video_info')).map((c) => c.args),
      [{ path: '/home/ann/Other.MKV' }],
    );
    assert.equal(await page.button('Start Extraction').isDisabled(), false);
    await page.close();
  });

  const refused = [
    {
      what: 'a file of another kind',
      paths: ['/home/ann/notes.txt'],
      en: '❌ Error: Not a supported video file (MP4, AVI, MOV, MKV): notes.txt',
      zh: '❌ Error: 不是支持的视频文件 (MP4, AVI, MOV, MKV): notes.txt',
    },
    {
      what: 'several files',
      paths: ['/home/ann/a.mp4', '/home/ann/b.mp4'],
      en: '❌ Error: Please drop one video file at a time',
      zh: '❌ Error: 请一次只拖入一个视频文件',
    },
  ];
  for (const { what, paths, en, zh } of refused) {
    it(`refuses ${what} with a line in the page language`, async () => {
      const page = await browser.openWithVideo(CLIP.path);
      await drop(page, ...paths);
      await page.page.getByRole('button', { name: 'Change Language' }).click();
      await drop(page, ...paths);
      assert.deepEqual(await page.waitForLines(3), ['📹 clip (640x360)', en, zh]);
      assert.equal((await page.calls('get_video_info')).length, 1, 'the chosen video stays');
      await page.close();
    });
  }

  it('ignores drops while a run is in progress', async () => {
    const page = await browser.openWithVideo(CLIP.path);
    await page.startRun();
    await drop(page, '/home/ann/other.mkv');
    await drop(page, '/home/ann/notes.txt');
    await page.answer('extract_keyframes', {
      ok: { video_name: 'clip', output_dir: '/out/clip', frames: [], total_scenes: 0 },
    });
    const lines = await page.waitForLines(3);
    assert.equal(lines.length, 3, lines.join('\n'));
    assert.equal((await page.calls('get_video_info')).length, 1);
    await page.close();
  });
});
