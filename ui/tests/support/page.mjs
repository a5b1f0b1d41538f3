// Opens the built page in Debian's headless chromium with the stand-in bridge, and the few
// helpers every page test uses.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

import { pageDist, serve } from './server.mjs';
import { installStandIn } from './standin.mjs';

const CHROMIUM = process.env.FRAMORA_CHROMIUM ?? '/usr/bin/chromium';

const FLAGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// The console's lines; the placeholder shown while there are none is not one.
const LINES = '[data-testid=console] > div:has(> span)';

/** What the program answers when all is well. */
export const READY = {
  get_app_version: { ok: '9.8.7' },
  set_app_language: { ok: null },
  check_ffmpeg: { ok: '' },
  get_default_output_dir: { ok: '/home/ann/Videos/extracted_frames' },
  get_video_info: {
    ok: {
      path: '/home/ann/clip.mp4',
      name: 'clip',
      frame_count: 450,
      fps: 30,
      duration: 15,
      width: 640,
      height: 360,
    },
  },
  extract_keyframes: 'pending',
  cancel_extraction: { ok: null },
  'plugin:window|set_title': { ok: null },
  'plugin:window|minimize': { ok: null },
  'plugin:window|close': { ok: null },
  'plugin:dialog|open': { ok: null },
  'plugin:opener|open_url': { ok: null },
  'plugin:opener|open_path': { ok: null },
  'plugin:app|launch_path': { ok: null },
};

/** A command's own failure, as the program rejects it. */
export const commandError = (message) => ({ err: { message, kind: 'command' } });

/**
 * One browser and one page server for a test file. Each test opens its own page (a fresh
 * browser context) with `open(scenario)`; `close()` ends everything.
 */
export async function startBrowser() {
  const server = await serve(pageDist());
  // Playwright gives the browser a new, empty profile folder of its own.
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: FLAGS });
  const scratch = mkdtempSync(join(tmpdir(), 'framora-page-'));
  return {
    scratch,
    open: (scenario = {}) => openPage(browser, server.url, scenario),
    /** A ready page on which the video `path` has been chosen. */
    async openWithVideo(path, scenario = {}) {
      const page = await openPage(browser, server.url, {
        ...scenario,
        dialogs: [{ ok: path }, ...(scenario.dialogs ?? [])],
      });
      await page.waitForCalls('get_default_output_dir');
      await page.chooseVideo();
      return page;
    },
    async close() {
      await browser.close();
      await server.close();
      rmSync(scratch, { recursive: true, force: true });
    },
  };
}

async function openPage(browser, url, { answers = {}, dialogs = [], scheme } = {}) {
  const context = await browser.newContext({
    viewport: { width: 1200, height: 800 },
    colorScheme: scheme,
    locale: 'en-US',
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  await page.addInitScript(installStandIn, { answers: { ...READY, ...answers }, dialogs });
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]');
  return new PageUnderTest(page, context, errors);
}

class PageUnderTest {
  constructor(page, context, errors) {
    this.page = page;
    this._context = context;
    this.errors = errors;
  }

  /** The calls made so far, in order, optionally only those of `name`. */
  async calls(name) {
    const all = await this.page.evaluate(() => window.__standin.calls);
    return name ? all.filter((call) => call.name === name) : all;
  }

  /** Waits until the page has made `count` calls of `name`. */
  async waitForCalls(name, count = 1) {
    await this.page.waitForFunction(
      ([n, c]) => window.__standin.calls.filter((call) => call.name === n).length >= c,
      [name, count],
    );
  }

  /** Settles the oldest pending call of `name` with { ok } or { err }. */
  async answer(name, reply) {
    await this.waitForPending(name);
    await this.page.evaluate(([n, r]) => window.__standin.answer(n, r), [name, reply]);
  }

  async waitForPending(name) {
    await this.page.waitForFunction((n) => window.__standin.pendingCount(n) > 0, name);
  }

  /** Sends an event to the page and returns once the page has drawn what it did with it. */
  async emit(event, payload) {
    await this.page.evaluate(([e, p]) => window.__standin.emit(e, p), [event, payload]);
    await this.settled();
  }

  /** Waits for the page's pending renders: a task turn, then a frame. */
  async settled() {
    await this.page.evaluate(
      () => new Promise((done) => setTimeout(() => requestAnimationFrame(() => done()), 0)),
    );
  }

  /** The console's lines without their numbers and time stamps, e.g. '📹 clip (640x360)'. */
  async lines() {
    const texts = await this.page.locator(LINES).allTextContents();
    return texts.map((text) => text.replace(/^\[\d{2,}\]\[[^\]]*\] /, ''));
  }

  /** Waits until the console holds at least `count` lines and returns them all. */
  async waitForLines(count) {
    await this.page.waitForFunction(
      (c) => document.querySelectorAll(c[0]).length >= c[1],
      [LINES, count],
    );
    return this.lines();
  }

  /** Waits until the output folder field shows `path`. */
  async waitForOutputDir(path) {
    await this.page.waitForFunction(
      (p) => document.querySelector('input[type=text]')?.value === p,
      path,
    );
  }

  /** Clicks the drop zone, whose dialog the scenario answers, and waits for one more line. */
  async chooseVideo() {
    const before = (await this.lines()).length;
    await this.page.getByTestId('dropzone').click();
    return this.waitForLines(before + 1);
  }

  /** Presses Start, in either language, and waits for the run's call. */
  async startRun() {
    await this.page.getByRole('button', { name: /^(Start Extraction|立即开始提取)$/ }).click();
    await this.waitForPending('extract_keyframes');
  }

  button(name) {
    return this.page.getByRole('button', { name, exact: true });
  }

  async text(selector) {
    return (await this.page.locator(selector).textContent())?.trim();
  }

  /** Closes the page; fails when it logged an error or threw. */
  async close() {
    await this._context.close();
    assert.deepEqual(this.errors, [], 'the page logged errors');
  }
}

/** A video frame as a picture file, made by FFmpeg. */
export function makePicture(path, size = '640x360') {
  const result = spawnSync('ffmpeg', [
    '-hide_banner',
    '-loglevel',
    'error',
    '-y',
    '-f',
    'lavfi',
    '-i',
    `testsrc2=size=${size}`,
    '-frames:v',
    '1',
    path,
  ]);
  assert.equal(result.status, 0, `ffmpeg failed: ${result.stderr}`);
  return path;
}
