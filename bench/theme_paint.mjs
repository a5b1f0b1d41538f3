// Whether a theme switch is on the screen within its half-second ease: the screen 0.8 s after
// the theme button is pressed against the screen once everything has settled (3 s), in the
// real window under a private Xvfb with openbox. Both directions, ROUNDS times each (default
// 3); each row gives the share of the screen's pixels that still differ (ImageMagick's
// `compare`, 2 % colour fuzz). Target: under 0.1 % in every round.
//
//   node bench/theme_paint.mjs BUILD_DIR [ROUNDS]
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const buildDir = resolve(process.argv[2] ?? 'build');
const rounds = Number(process.argv[3] ?? 3);
process.env.FRAMORA_BUILD_DIR = buildDir;
const { startDisplay, startWindow, waitFor } = await import('../tests/desktop/support/desktop.mjs');

const target = 0.001;
const scratch = mkdtempSync(join(tmpdir(), 'framora-theme-'));
const display = await startDisplay();
const pause = (ms) => new Promise((done) => setTimeout(done, ms));
const capture = (name) => {
  const path = join(scratch, `${name}.png`);
  writeFileSync(path, execFileSync('import', ['-window', 'root', 'png:-'], { env: { ...process.env, DISPLAY: display.display } }));
  return path;
};
// The share of pixels that differ by more than the fuzz.
function differing(a, b) {
  const result = spawnSync('compare', ['-metric', 'AE', '-fuzz', '2%', a, b, 'null:'], { encoding: 'utf8' });
  const pixels = Number(result.stderr.trim().split(/\s/)[0]);
  const size = execFileSync('identify', ['-format', '%w %h', a], { encoding: 'utf8' }).split(' ').map(Number);
  return pixels / (size[0] * size[1]);
}

let window;
let met = true;
try {
  window = await startWindow(display.display);
  const { driver } = window;
  const script = (text) => driver.executeScript(text);
  await waitFor(() => script(`return document.querySelector('input[type=text]').value !== ''`), { what: 'the start-up chain' });
  await pause(1000);
  const shares = { light: [], dark: [] };
  for (let round = 0; round < rounds; round++) {
    for (const to of ['light', 'dark']) {
      await script(`document.querySelector('button[aria-label="Toggle Theme"]').click()`);
      const pressed = Date.now();
      await pause(800 - (Date.now() - pressed));
      const early = capture(`${to}-${round}-early`);
      await pause(3000);
      const late = capture(`${to}-${round}-late`);
      shares[to].push(differing(early, late));
    }
  }
  for (const [to, list] of Object.entries(shares)) {
    const worst = Math.max(...list);
    met &&= worst < target;
    console.log(`  to ${to.padEnd(5)} 0.8 s after the press: ${list.map((s) => `${(s * 100).toFixed(2)} %`).join(', ')} of the screen differs from settled`);
  }
  console.log(`  target under ${target * 100} % in every round: ${met ? 'met' : 'missed'}`);
  process.exitCode = met ? 0 : 1;
  await script(`window.__FRAMORA__.invoke('plugin:window|close')`).catch(() => {});
} finally {
  await window?.stop();
  await display.stop();
  rmSync(scratch, { recursive: true, force: true });
}
