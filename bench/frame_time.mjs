// The page's frame time during a 1080p run in the window, against the same page idle while
// the same extraction runs outside the window. The window is driven through WebDriver under a
// private Xvfb with openbox; a script in the page records the time between animation frames
// (requestAnimationFrame). Three phases, each as long as the run takes:
//
//   idle    the page with nothing to do and nothing else running: this window's floor here;
//   loaded  the page idle while `framora-cli extract` runs the same clip: the same work for
//           the machine, nothing for the page (1.00x);
//   run     the page during the window's own run of the clip: its progress events (about one
//           per second of video and one per key frame), each re-drawing the stage, the bar
//           and the counters and loading the latest key frame's picture again from disk.
//
// A stutter of the page's own shows as the run's frames being longer than the loaded ones.
// Target, the window's goal on a machine without a GPU: during the run a median frame of at
// most 25 ms and a 95th percentile of at most 60 ms. The ratios to the loaded phase are printed
// beside, and the load average before and after: above the number of cores it is no result.
//
//   node bench/frame_time.mjs BUILD_DIR [SECONDS]
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, renameSync, rmSync } from 'node:fs';
import { availableParallelism, loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const buildDir = resolve(process.argv[2] ?? 'build');
const seconds = Number(process.argv[3] ?? 30);
process.env.FRAMORA_BUILD_DIR = buildDir;
const { By, makeClip, startDisplay, startWindow, waitFor, within } = await import('../tests/desktop/support/desktop.mjs');

const goal = { median: 25, p95: 60 };
const load = () => loadavg()[0].toFixed(1);

// A 1080p clip with a new scene every three seconds (moving and still sources in turn), made
// once and kept beside the other benchmarks' clips.
function clip1080p() {
  const folder = join(buildDir, 'bench', 'clips');
  const path = join(folder, `frame_time_1080p_${seconds}s.mp4`);
  if (existsSync(path)) return path;
  mkdirSync(folder, { recursive: true });
  const sources = ['testsrc2', 'smptehdbars', 'rgbtestsrc', 'testsrc'];
  const scenes = Math.ceil(seconds / 3);
  const parts = [];
  for (let i = 0; i < scenes; i++) parts.push(`${sources[i % sources.length]}=s=1920x1080:r=30:d=3[s${i}]`);
  const graph = `${parts.join(';')};${parts.map((_, i) => `[s${i}]`).join('')}concat=n=${scenes}[out0]`;
  makeClip(`${path}.partial.mp4`, graph, seconds);
  renameSync(`${path}.partial.mp4`, path);
  return path;
}

// Starts recording frame times in the page; STOP ends it and answers them (milliseconds).
const RECORD = `
  const times = [];
  let recording = true;
  let last = null;
  const tick = (now) => {
    if (!recording) return;
    if (last !== null) times.push(now - last);
    last = now;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  window.stopRecording = () => {
    recording = false;
    return times;
  };`;
const STOP = 'return window.stopRecording();';

function summary(times) {
  if (times.length === 0) return { frames: 0, median: NaN, p95: NaN, max: NaN, over50: 0 };
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return {
    frames: sorted.length,
    median: at(0.5),
    p95: at(0.95),
    max: sorted.at(-1),
    over50: sorted.filter((t) => t > 50).length,
  };
}

const row = (name, s, ratio) =>
  `  ${name.padEnd(7)} ${String(s.frames).padStart(6)} frames  median ${s.median.toFixed(1).padStart(5)} ms` +
  `  p95 ${s.p95.toFixed(1).padStart(5)} ms  max ${s.max.toFixed(1).padStart(6)} ms` +
  `  over 50 ms: ${s.over50}  (p95 ${ratio.toFixed(2)}x)`;

const video = clip1080p();
const scratch = mkdtempSync(join(tmpdir(), 'framora-frame-time-'));
const display = await startDisplay();
let window;
try {
  window = await startWindow(display.display, {
    env: { FRAMORA_DIALOG_ANSWERS: JSON.stringify([video, join(scratch, 'pictures')]) },
  });
  const { driver } = window;
  const script = (text, ...args) => driver.executeScript(text, ...args);
  await waitFor(() => script(`return document.querySelector('input[type=text]').value !== ''`), {
    what: 'the start-up chain',
  });
  await driver.findElement(By.css('[data-testid=dropzone]')).click();
  await waitFor(() => script(`return /1920x1080/.test(document.querySelector('[data-testid=dropzone]').textContent)`), {
    what: 'the video details',
  });
  await driver.findElement(By.css('button[aria-label="Output Directory"]')).click();

  // Records the page's frames for as long as `phase` takes; answers their summary.
  async function frames(phase) {
    await script(RECORD);
    await phase();
    return summary(await script(STOP));
  }
  const pause = (ms) => new Promise((done) => setTimeout(done, ms));

  // The run, with a count of its events and of the preview pictures loaded.
  await script(`
    window.events = 0; window.pictures = 0;
    window.__FRAMORA__.listen('extraction-progress', () => window.events++);
    document.addEventListener('load', (e) => { if (e.target.tagName === 'IMG') window.pictures++; }, true);`);
  const loadBefore = load();
  let runMs = 0;
  const run = await frames(async () => {
    const started = Date.now();
    await driver.findElement(By.xpath("//button[normalize-space()='Start Extraction']")).click();
    // One call that answers at the end of the run: WebDriver calls made while the page draws
    // would hold its frames up themselves.
    await driver.manage().setTimeouts({ script: 600000 });
    await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      const ended = () => document.querySelectorAll('[data-testid=console] button').length > 0;
      const observer = new MutationObserver(() => ended() && (observer.disconnect(), done()));
      observer.observe(document.body, { subtree: true, childList: true });
      if (ended()) done();`);
    runMs = Date.now() - started;
  });
  const { events, pictures } = await script('return { events: window.events, pictures: window.pictures }');

  // The same extraction outside the window, while the page has nothing to do.
  let cliMs = 0;
  const loaded = await frames(async () => {
    const started = Date.now();
    const cli = spawn(join(buildDir, 'framora-cli'), ['extract', video, '-o', join(scratch, 'cli')], { stdio: 'ignore' });
    const [code] = await within(new Promise((done) => cli.once('exit', (...end) => done(end))), 600000, 'framora-cli');
    if (code !== 0) throw new Error(`framora-cli extract failed (${code})`);
    cliMs = Date.now() - started;
  });
  const idle = await frames(() => pause(runMs));

  const loadAfter = load();
  console.log(`frame time, 1080p clip of ${seconds} s: the window's run ${(runMs / 1000).toFixed(1)} s ` +
    `(${events} events, ${pictures} preview pictures loaded), framora-cli ${(cliMs / 1000).toFixed(1)} s`);
  console.log(row('idle', idle, idle.p95 / loaded.p95));
  console.log(row('loaded', loaded, 1));
  console.log(row('run', run, run.p95 / loaded.p95));
  const busy = Math.max(Number(loadBefore), Number(loadAfter)) > availableParallelism();
  console.log(`  load average ${loadBefore}–${loadAfter} on ${availableParallelism()} cores${busy ? ': above the cores, no result' : ''}`);
  const met = run.median <= goal.median && run.p95 <= goal.p95;
  console.log(`  target run median ≤ ${goal.median} ms and p95 ≤ ${goal.p95} ms: ${met ? 'met' : 'missed'}`);
  process.exitCode = met ? 0 : 1;
  await script(`window.__FRAMORA__.invoke('plugin:window|close')`).catch(() => {});
} finally {
  await window?.stop();
  await display.stop();
  rmSync(scratch, { recursive: true, force: true });
}
