// The page's start-up: its calls in order, and the three ways the chain can end.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { commandError, startBrowser } from './support/page.mjs';

const MISSING = '未找到内置的 FFmpeg 引擎，请确认打包路径是否正确';

describe('start-up', () => {
  let browser;
  before(async () => (browser = await startBrowser()));
  after(() => browser?.close());

  it('asks for the version, sets the title, then language, FFmpeg, folder and launch video in turn', async () => {
    const page = await browser.open();
    await page.waitForCalls('plugin:app|launch_path');
    const calls = await page.calls();
    assert.deepEqual(
      calls.map(({ name, args }) => [name, args]),
      [
        ['get_app_version', {}],
        ['plugin:window|set_title', { title: 'Framora' }],
        ['set_app_language', { lang: 'en' }],
        ['check_ffmpeg', {}],
        ['get_default_output_dir', {}],
        ['plugin:app|launch_path', {}],
      ],
    );
    // Ready: no line, the folder filled in, the version from the program, no FFmpeg error.
    await page.waitForOutputDir('/home/ann/Videos/extracted_frames');
    assert.equal(await page.text('#version'), '9.8.7');
    assert.deepEqual(await page.lines(), []);
    assert.equal(await page.text('[data-testid=console]'), 'Ready. Waiting for user input...');
    assert.equal(await page.page.getByText('FFMPEG Error').count(), 0);
    await page.close();
  });

  const failures = [
    {
      what: 'FFmpeg missing',
      answers: { check_ffmpeg: commandError(MISSING) },
      line: `Init failed: ${MISSING}`,
      folder: '',
      folderAsked: false,
    },
    {
      what: 'the output folder failing',
      answers: { get_default_output_dir: commandError('no home folder') },
      line: 'Init failed: no home folder',
      folder: '',
      folderAsked: true,
    },
    {
      what: 'a language call failing, which the chain ignores',
      answers: { set_app_language: commandError('ignored'), check_ffmpeg: commandError(MISSING) },
      line: `Init failed: ${MISSING}`,
      folder: '',
      folderAsked: false,
    },
  ];
  for (const { what, answers, line, folder, folderAsked } of failures) {
    it(`ends the chain on ${what}: FFmpeg marked missing, Start disabled`, async () => {
      const page = await browser.open({ answers, dialogs: [{ ok: '/home/ann/clip.mp4' }] });
      assert.deepEqual(await page.waitForLines(1), [line]);
      assert.equal((await page.calls('get_default_output_dir')).length, folderAsked ? 1 : 0);
      assert.equal(await page.page.getByRole('textbox').inputValue(), folder);
      assert.equal(await page.page.getByText('FFMPEG Error').count(), 1);
      // Even with a video chosen, Start stays disabled until the next start of the program.
      await page.page.getByTestId('dropzone').click();
      await page.waitForLines(2);
      assert.equal(await page.button('Start Extraction').isDisabled(), true);
      await page.close();
    });
  }

  it('takes a non-empty FFmpeg answer as missing, says it, and still fills the folder', async () => {
    const page = await browser.open({ answers: { check_ffmpeg: { ok: 'ffmpeg is too old' } } });
    await page.waitForOutputDir('/home/ann/Videos/extracted_frames');
    assert.deepEqual(await page.lines(), ['ffmpeg is too old']);
    assert.equal(await page.page.getByText('FFMPEG Error').count(), 1);
    await page.close();
  });

  it('shows no version while the program has not said it', async () => {
    const page = await browser.open({ answers: { get_app_version: 'pending' } });
    assert.equal(await page.page.locator('#version').count(), 0);
    await page.answer('get_app_version', { ok: '9.8.7' });
    await page.page.locator('#version', { hasText: '9.8.7' }).waitFor();
    await page.close();
  });
});
