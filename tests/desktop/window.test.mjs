// The desktop program's window driven through WebDriver (and, where a real pointer is needed,
// through xdotool): the page, the bridge, events, pictures, the grant and the window itself.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { By } from 'selenium-webdriver';

import { invoke, makeClip, pressInPage, records, standInOpener, startDisplay, startWindow, version, waitFor, within } from './support/desktop.mjs';

const PAYLOAD_KEYS = [
  'video_name', 'current_frame', 'total_frames', 'scene_count', 'status', 'current_timestamp',
  'current_frame_path',
];

describe('the window', () => {
  let display;
  let window;
  let driver;
  let scratch;
  let opener;

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), 'framora-window-'));
    // A stand-in "system browser": the desktop's default program for web addresses.
    opener = standInOpener(scratch, ['x-scheme-handler/http', 'x-scheme-handler/https']);
    // A generous double-click time: on a loaded machine the two clicks of a double click can
    // arrive further apart than GTK's default 400 ms.
    mkdirSync(join(scratch, 'config', 'gtk-3.0'), { recursive: true });
    writeFileSync(join(scratch, 'config', 'gtk-3.0', 'settings.ini'), '[Settings]\ngtk-double-click-time=2000\n');

    display = await startDisplay();
    window = await startWindow(display.display, {
      env: {
        FRAMORA_LOG: '',
        FRAMORA_DIALOG_ANSWERS: JSON.stringify(['/videos/clip one.mp4', null]),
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

  it('opens frameless, centred, 1200x800, titled Framora, showing the page', async () => {
    assert.deepEqual(await invoke(driver, 'plugin:window|title'), { ok: 'Framora' });
    assert.deepEqual(await invoke(driver, 'plugin:window|outer_size'), { ok: { width: 1200, height: 800 } });
    // The screen is 1600x1000.
    assert.deepEqual(await invoke(driver, 'plugin:window|outer_position'), { ok: { x: 200, y: 100 } });
    assert.deepEqual(await invoke(driver, 'plugin:window|is_decorated'), { ok: false });
    assert.equal(await driver.getCurrentUrl(), 'framora://app/index.html');
    await waitFor(async () => (await driver.findElement(By.id('version')).getText()) === version, {
      what: 'the version from get_app_version',
    });
  });

  it('answers commands, their errors and the shell errors through the page', async () => {
    assert.deepEqual(await invoke(driver, 'get_app_version'), { ok: version });
    assert.deepEqual(await invoke(driver, 'set_app_language', { lang: 'en' }), { ok: null });
    const bad = await invoke(driver, 'get_video_info', { path: 5 });
    assert.match(bad.err, /path/);
    assert.match(bad.err, /get_video_info/);
    assert.equal(bad.kind, 'shell');
    const unknown = await invoke(driver, 'no_such_command');
    assert.ok(unknown.err && unknown.err.includes('no_such_command'), JSON.stringify(unknown));
    assert.equal(unknown.kind, 'shell');
    const noOperation = await invoke(driver, 'plugin:window|no_such_operation');
    assert.equal(noOperation.kind, 'permission', JSON.stringify(noOperation));
    const missing = await invoke(driver, 'get_video_info', { path: join(scratch, 'missing.mp4') });
    assert.deepEqual(missing, { err: '无法解析视频分辨率，请检查视频文件是否损坏', kind: 'command' });
    // The rejection is a plain object with exactly these two keys, not an Error.
    const rejection = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.__FRAMORA__.invoke('no_such_command').catch((err) =>
         done({ keys: Object.keys(err), plain: Object.getPrototypeOf(err) === Object.prototype }));`,
    );
    assert.deepEqual(rejection, { keys: ['message', 'kind'], plain: true });
  });

  it('delivers the events of a run and serves its pictures, and no other file', async () => {
    const clip = makeClip(join(scratch, 'clip.mp4'), 'testsrc2=size=160x120:rate=15', 3);
    const outputBase = join(scratch, 'out');
    await driver.executeScript(
      `window.seen = [];
       window.__FRAMORA__.listen('extraction-progress', (p) => window.seen.push({ keys: Object.keys(p), payload: p }));`,
    );
    const answer = await invoke(driver, 'extract_keyframes', {
      videoPath: clip, outputBaseDir: outputBase, sceneThreshold: 0.35, minSceneFrames: 15,
      scaleFactor: 1, imageFormat: 'jpg', lang: 'en',
    });
    assert.ok(answer.ok, JSON.stringify(answer));
    assert.ok(answer.ok.total_scenes >= 1);

    const events = await driver.executeScript('return window.seen');
    assert.ok(events.length >= 2, `events: ${JSON.stringify(events)}`);
    for (const { keys } of events) assert.deepEqual(keys, PAYLOAD_KEYS);
    const seen = events.map((event) => event.payload);
    for (const payload of seen) assert.ok(['processing', 'saving'].includes(payload.status));
    assert.ok(seen.some((p) => p.status === 'saving'));
    const withPicture = seen.filter((p) => p.current_frame_path !== null);
    assert.ok(withPicture.length >= 1);

    // The run's pictures load through the picture scheme; the same picture copied elsewhere,
    // and a text file in the run's folder, are refused.
    const picture = join(answer.ok.output_dir, readdirSync(answer.ok.output_dir).find((n) => n.endsWith('.jpg')));
    const outside = join(scratch, 'outside.jpg');
    copyFileSync(picture, outside);
    writeFileSync(join(answer.ok.output_dir, 'notes.txt'), 'not a picture');
    const load = (path, suffix = '') =>
      driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         const img = new Image();
         img.onload = () => done('loaded ' + img.naturalWidth);
         img.onerror = () => done('refused');
         img.src = window.__FRAMORA__.pictureUrl(arguments[0]) + arguments[1];`,
        path,
        suffix,
      );
    assert.equal(await load(picture), 'loaded 160');
    // The page's preview adds a time so that every event loads the picture again.
    assert.equal(await load(picture, `?t=${Date.now()}`), 'loaded 160');
    assert.equal(await load(outside), 'refused');
    assert.equal(await load(join(answer.ok.output_dir, 'notes.txt')), 'refused');
    assert.equal(await load('/etc/passwd'), 'refused');
    assert.match(window.app.stderr(), /pictures: refused .*outside\.jpg/);
  });

  it('refuses child processes, process exit and file access by the grant', async () => {
    for (const name of ['plugin:shell|execute', 'plugin:shell|spawn', 'plugin:process|exit', 'plugin:fs|read_file']) {
      const answer = await invoke(driver, name, { program: 'sh', args: ['-c', 'touch /tmp/x'], code: 3, path: '/etc/passwd' });
      assert.match(answer.err ?? '', /^permission denied: /, `${name}: ${JSON.stringify(answer)}`);
      assert.equal(answer.kind, 'permission');
    }
    // The program is still there to answer.
    assert.deepEqual(await invoke(driver, 'get_app_version'), { ok: version });
  });

  it('runs only the page\'s own files: inline scripts are refused', async () => {
    const outcome = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       document.addEventListener('securitypolicyviolation', (e) => done('refused ' + e.violatedDirective), { once: true });
       const script = document.createElement('script');
       script.textContent = 'window.inlineRan = true;';
       document.body.appendChild(script);
       if (window.inlineRan) done('ran');`,
    );
    assert.match(outcome, /^refused script-src/);
  });

  it('answers the file dialogs from the scripted answers in order', async () => {
    assert.deepEqual(
      await invoke(driver, 'plugin:dialog|open', { filters: [{ name: 'Video', extensions: ['mp4', 'avi', 'mov', 'mkv'] }] }),
      { ok: '/videos/clip one.mp4' },
    );
    assert.deepEqual(await invoke(driver, 'plugin:dialog|open', { directory: true }), { ok: null });
  });

  it('hands new-window web links to the system and leaves other links to the page', async () => {
    // Clicks a new link; answers whether the shell's script took the click over (it runs
    // before this listener, which the test adds later).
    const click = async (href, target) => {
      await driver.executeScript(
        `const a = document.createElement('a');
         a.href = arguments[0]; a.target = arguments[1]; a.textContent = 'link'; a.id = 'test-link';
         document.querySelector('main').appendChild(a);
         window.addEventListener('click', (e) => { window.takenOver = e.defaultPrevented; }, { once: true });`,
        href,
        target,
      );
      await driver.findElement(By.id('test-link')).click();
      return driver.executeScript(`document.getElementById('test-link').remove(); return window.takenOver;`);
    };

    assert.equal(await click('https://example.org/releases', '_blank'), true);
    await waitFor(() => opener.opened().endsWith('\n'), { what: 'the system browser' });
    assert.equal(opener.opened(), 'https://example.org/releases\n');
    assert.equal(await driver.getCurrentUrl(), 'framora://app/index.html');

    assert.equal(await click('file:///etc/hostname', '_blank'), false);
    assert.equal(await click('https://example.org/same-window', ''), false);
    assert.equal(await driver.getCurrentUrl(), 'framora://app/index.html');
    assert.equal(opener.opened(), 'https://example.org/releases\n');
  });

  it('moves by a drag on its header and toggles maximise by a double click there', async () => {
    const xdotool = (...args) => execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display.display } });
    const position = async () => (await invoke(driver, 'plugin:window|outer_position')).ok;
    const start = await position();

    // A real pointer: press on the header's empty middle, move, release.
    const x = start.x + 600;
    const y = start.y + 20;
    await driver.executeScript(`window.downs = 0; window.addEventListener('mousedown', () => window.downs++);`);
    xdotool('mousemove', String(x), String(y), 'mousedown', '1');
    await waitFor(() => driver.executeScript('return window.downs === 1'), { what: 'the press' });
    // The window manager takes the drag over once the page has asked for it; until then
    // motion is lost, so the pointer keeps arriving at its target until the window follows.
    await waitFor(async () => {
      xdotool('mousemove', String(x + 49), String(y + 40), 'mousemove', String(x + 50), String(y + 40));
      const p = await position();
      return p.x === start.x + 50 && p.y === start.y + 40;
    }, { what: 'the window to move by 50,40' });
    xdotool('mouseup', '1');

    // A press on the name inside the header is the page's: the window stays.
    const moved = await position();
    xdotool('mousemove', String(moved.x + 20), String(moved.y + 24), 'mousedown', '1');
    await waitFor(() => driver.executeScript('return window.downs === 2'), { what: 'the press on the name' });
    // Calls are answered in order: a drag the press had asked for would have started by now.
    await invoke(driver, 'get_app_version');
    xdotool('mousemove', String(moved.x + 120), String(moved.y + 124), 'mousemove', String(moved.x + 121), String(moved.y + 124));
    assert.deepEqual(await position(), moved);
    xdotool('mouseup', '1');

    // Double click on the header: maximise, then restore (this time a WebDriver double click).
    xdotool('mousemove', String(moved.x + 600), String(moved.y + 20), 'click', '--repeat', '2', '--delay', '80', '1');
    await waitFor(() => invoke(driver, 'plugin:window|is_maximized').then((a) => a.ok === true), { what: 'maximised' });
    const header = await driver.findElement(By.css('header'));
    await driver.actions().move({ origin: header, x: 0, y: 0 }).doubleClick().perform();
    await waitFor(() => invoke(driver, 'plugin:window|is_maximized').then((a) => a.ok === false), { what: 'restored' });
  });

  it('resizes by a drag on its outermost pixels, having no frame of its own', async () => {
    const xdotool = (...args) => execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display.display } });
    const { x, y } = (await invoke(driver, 'plugin:window|outer_position')).ok;
    assert.deepEqual((await invoke(driver, 'plugin:window|outer_size')).ok, { width: 1200, height: 800 });
    const downs = await driver.executeScript('return window.downs');
    xdotool('mousemove', String(x + 1198), String(y + 798), 'mousedown', '1');
    for (let step = 1; step <= 5; step++) xdotool('mousemove', String(x + 1198 + 8 * step), String(y + 798 + 6 * step));
    xdotool('mouseup', '1');
    await waitFor(
      () => invoke(driver, 'plugin:window|outer_size').then((a) => a.ok.width === 1240 && a.ok.height === 830),
      { what: 'the window to grow to 1240x830' },
    );
    // The press was the window's, not the page's.
    assert.equal(await driver.executeScript('return window.downs'), downs);
  });

  it('minimises and closes from the page\'s buttons; the program ends with status 0', async () => {
    await pressInPage(driver, 'minimize');
    await waitFor(() => invoke(driver, 'plugin:window|is_minimized').then((a) => a.ok === true), { what: 'minimised' });
    await pressInPage(driver, 'close');
    assert.deepEqual(await within(window.app.exited, 20000, 'the program to end'), { code: 0, signal: null });
  });

  it('logged at the default filter: info, warnings and errors, no debug records', () => {
    const log = window.app.stderr();
    assert.ok(records(log, 'info').some((line) => line.includes('window main: page loaded')), log);
    assert.ok(records(log, 'warning').some((line) => line.includes('pictures: refused')), log);
    assert.ok(records(log, 'error').some((line) => line.includes('permission denied: process|exit')), log);
    assert.deepEqual(records(log, 'debug'), []);
  });
});
