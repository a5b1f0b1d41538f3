// Start-up time of the desktop program: from starting the process until its page has
// rendered and made its first command call (get_app_version), against a bare WebKitGTK
// window that shows a one-line page and posts one message (the floor any window of this
// kind pays). Both run on a private Xvfb with openbox, in alternating order, several rounds;
// the medians are compared. Target: the program under 400 ms.
//
//   node bench/startup.mjs BUILD_DIR [ROUNDS]
import { spawn } from 'node:child_process';
import { join } from 'node:path';

import { endProcess, startDisplay, within } from '../tests/desktop/support/desktop.mjs';

const buildDir = process.argv[2] ?? 'build';
const rounds = Number(process.argv[3] ?? 7);
const targetMs = 400;

// Milliseconds from spawning `program` until a line of its standard error contains `marker`.
async function timeToMarker(program, env, marker) {
  const started = process.hrtime.bigint();
  const child = spawn(program, [], { stdio: ['ignore', 'ignore', 'pipe'], env: { ...process.env, ...env } });
  let text = '';
  try {
    await within(
      new Promise((resolve, reject) => {
        child.stderr.on('data', (chunk) => {
          text += chunk.toString();
          if (text.includes(marker)) resolve();
        });
        child.once('exit', (code) => reject(new Error(`${program} ended (${code}) before "${marker}":\n${text}`)));
      }),
      30000,
      `${program} to start`,
    );
    return Number(process.hrtime.bigint() - started) / 1e6;
  } finally {
    await endProcess(child);
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const display = await startDisplay();
try {
  const env = { DISPLAY: display.display, NO_AT_BRIDGE: '1' };
  const measure = {
    baseline: () => timeToMarker(join(buildDir, 'bench', 'framora_startup_baseline'), env, 'ready'),
    framora: () => timeToMarker(join(buildDir, 'framora'), { ...env, FRAMORA_LOG: 'debug' }, 'bridge: get_app_version'),
  };
  // One start of each first, so both find the libraries in the page cache.
  await measure.baseline();
  await measure.framora();
  const times = { baseline: [], framora: [] };
  for (let round = 0; round < rounds; round++) {
    const order = round % 2 === 0 ? ['baseline', 'framora'] : ['framora', 'baseline'];
    for (const name of order) times[name].push(await measure[name]());
  }
  const baseline = median(times.baseline);
  const framora = median(times.framora);
  console.log(`start-up, median of ${rounds} (ms): bare WebKitGTK window ${baseline.toFixed(0)} (1.00x), ` +
    `framora ${framora.toFixed(0)} (${(framora / baseline).toFixed(2)}x)`);
  console.log(`  framora runs: ${times.framora.map((t) => t.toFixed(0)).join(' ')}`);
  console.log(`  baseline runs: ${times.baseline.map((t) => t.toFixed(0)).join(' ')}`);
  console.log(`  target ${targetMs} ms: ${framora < targetMs ? 'met' : 'missed'}`);
  process.exitCode = framora < targetMs ? 0 : 1;
} finally {
  await display.stop();
}
