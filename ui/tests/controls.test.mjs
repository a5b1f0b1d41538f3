// The control panel's ends and texts, the language and theme switches, and the About layer.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { READY, startBrowser } from './support/page.mjs';

const CLIP = READY.get_video_info.ok;
const WHITE = 'rgb(255, 255, 255)';

describe('controls', () => {
  let browser;
  before(async () => (browser = await startBrowser()));
  after(() => browser?.close());

  // The value shown beside each label, in order.
  const shownValues = (page) =>
    page.page.$$eval('[role=tooltip]', (tips) =>
      tips.map((tip) => tip.parentElement.nextElementSibling?.textContent ?? ''),
    );

  it('reaches both ends of every slider and sends what it shows', async () => {
    const page = await browser.open({ dialogs: [{ ok: CLIP.path }, { ok: CLIP.path }] });
    await page.waitForOutputDir(READY.get_default_output_dir.ok);
    assert.deepEqual(await shownValues(page), ['0.35', '15', '1x (Original)', '']);
    const sliders = await page.page.getByRole('slider').all();
    const ends = [
      [
        'Home',
        ['0.1', '5', '1x (Original)', ''],
        { sceneThreshold: 0.1, minSceneFrames: 5, scaleFactor: 1 },
      ],
      [
        'End',
        ['0.8', '60', '4x (AI Enhanced)', ''],
        { sceneThreshold: 0.8, minSceneFrames: 60, scaleFactor: 4 },
      ],
    ];
    await page.chooseVideo();
    for (const [key, shown, sent] of ends) {
      for (const slider of sliders) await slider.press(key);
      await page.settled();
      assert.deepEqual(await shownValues(page), shown);
      await page.startRun();
      const [run] = (await page.calls('extract_keyframes')).slice(-1);
      assert.deepEqual(
        {
          sceneThreshold: run.args.sceneThreshold,
          minSceneFrames: run.args.minSceneFrames,
          scaleFactor: run.args.scaleFactor,
        },
        sent,
      );
      await page.answer('extract_keyframes', {
        ok: { video_name: 'clip', output_dir: '/o', frames: [], total_scenes: 0 },
      });
      await page.button('Start Extraction').waitFor();
    }
    // One step from the top: 0.75, 55 and 3x, without binary fractions.
    for (const slider of sliders.slice(0, 3)) await slider.press('ArrowLeft');
    await page.settled();
    assert.deepEqual(await shownValues(page), ['0.75', '55', '3x (AI Enhanced)', '']);
    await page.close();
  });

  it('selects a format and shows "Recommended" in the JPG button only while another is chosen', async () => {
    const page = await browser.open();
    const labels = () =>
      page.page.$$eval('[aria-pressed]', (b) =>
        b.map((x) => `${x.textContent}${x.ariaPressed === 'true' ? '*' : ''}`),
      );
    assert.deepEqual(await labels(), ['JPG*', 'PNG', 'WebP']);
    await page.page.getByRole('button', { name: 'WebP' }).click();
    await page.settled();
    assert.deepEqual(await labels(), ['JPGRecommended', 'PNG', 'WebP*']);
    await page.page.getByRole('button', { name: 'JPG' }).click();
    await page.settled();
    assert.deepEqual(await labels(), ['JPG*', 'PNG', 'WebP']);
    await page.close();
  });

  it('shows each help tip under the pointer, the sensitivity one saying what it does', async () => {
    const page = await browser.open();
    const tips = page.page.locator('[role=tooltip]');
    assert.equal(await tips.first().isVisible(), false);
    await tips.first().locator('..').hover();
    assert.equal(
      await tips.first().innerText(),
      'Scene Sensitivity\n• Higher: Fewer cuts, only major changes trigger them\n• Lower: More sensitive, smaller changes start a new scene',
    );
    await tips.nth(2).locator('..').hover();
    assert.equal(await tips.first().isVisible(), false);
    assert.match(await tips.nth(2).innerText(), /\nRecommended: Low-end PCs should use 1x or 2x$/);
    await page.close();
  });

  it('switches to Chinese and back: texts and window title', async () => {
    const page = await browser.open();
    await page.waitForOutputDir(READY.get_default_output_dir.ok);
    const english = await page.page.locator('#app').innerText();
    const language = page.page.getByRole('button', { name: 'Change Language' });
    await language.click();
    await page.settled();
    const chinese = await page.page.locator('#app').innerText();
    for (const text of [
      '控制中心',
      '点击或拖入视频文件',
      '立即开始提取',
      '控制台输出',
      '准备就绪。等待用户操作...',
      '引擎: ',
    ]) {
      assert.ok(chinese.includes(text), `missing ${text}`);
    }
    assert.ok(!chinese.includes('Control Center'));
    await language.click();
    await page.settled();
    assert.equal(await page.page.locator('#app').innerText(), english);
    const titles = (await page.calls('plugin:window|set_title')).map((c) => c.args.title);
    assert.deepEqual(titles, ['Framora', 'Framora', 'Framora']);
    // A switch is not sent to the back end, nor does it run the start-up chain again.
    assert.equal((await page.calls('set_app_language')).length, 1);
    assert.equal((await page.calls('check_ffmpeg')).length, 1);
    await page.close();
  });

  it('switches between the dark and the light scheme', async () => {
    const page = await browser.open();
    const look = () =>
      page.page.evaluate(() => ({
        theme: document.documentElement.dataset.theme,
        text: getComputedStyle(document.body).color,
        icon: document.querySelector('[title="Toggle Theme"]').innerHTML.includes('circle')
          ? 'sun'
          : 'moon',
        // The call to action keeps its white text on the gradient in both schemes.
        start: [...document.querySelectorAll('button')]
          .map((b) => getComputedStyle(b))
          .find((style) => style.backgroundImage.includes('linear-gradient'))?.color,
      }));
    // The colours ease on the root alone: an element easing a colour of its own would start
    // again under every parent that eases, and the deepest texts would lag for seconds.
    const switchScheme = async () => {
      await page.page.getByRole('button', { name: 'Toggle Theme' }).click();
      const easing = await page.page.evaluate(() =>
        document
          .getAnimations()
          .filter((a) => a instanceof CSSTransition)
          .map((a) =>
            a.effect.target === document.documentElement ? 'root' : a.effect.target.tagName,
          ),
      );
      assert.ok(easing.length > 0 && easing.every((target) => target === 'root'), easing.join(' '));
      await page.page.evaluate(() =>
        Promise.all(document.getAnimations().map((a) => a instanceof CSSTransition && a.finished)),
      );
    };
    assert.deepEqual(await look(), {
      theme: 'dark',
      text: 'rgb(226, 232, 240)',
      icon: 'sun',
      start: WHITE,
    });
    await switchScheme();
    assert.deepEqual(await look(), {
      theme: 'light',
      text: 'rgb(15, 23, 42)',
      icon: 'moon',
      start: WHITE,
    });
    await switchScheme();
    assert.deepEqual(await look(), {
      theme: 'dark',
      text: 'rgb(226, 232, 240)',
      icon: 'sun',
      start: WHITE,
    });
    await page.close();
  });

  it('opens About over the page, opens its links outside, and closes by its cross only', async () => {
    const page = await browser.open();
    const dialog = page.page.getByRole('dialog');
    assert.equal(await dialog.isVisible(), false);
    await page.button('About').click();
    await dialog.waitFor();
    assert.match(
      await dialog.innerText(),
      /Framora\s+Version v9\.8\.7\s*Check Update\s+Visit Official Website\s+\|\s+Get Support/,
    );
    await dialog.getByRole('button', { name: 'Visit Official Website' }).click();
    await dialog.getByRole('button', { name: 'Get Support' }).click();
    await page.waitForCalls('plugin:opener|open_url', 2);
    const urls = (await page.calls('plugin:opener|open_url')).map((c) => c.args.url);
    assert.match(urls[0], /^https:\/\//);
    assert.match(urls[1], /^mailto:/);
    await page.page.mouse.click(10, 790);
    await page.page.keyboard.press('Escape');
    assert.equal(await dialog.isVisible(), true);
    await dialog.getByRole('button', { name: 'Close' }).click();
    await dialog.waitFor({ state: 'hidden' });
    await page.close();
  });
});
