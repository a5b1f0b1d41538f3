// The recipes of docs/cluster.md, run on this machine exactly as the document writes them:
// GNU parallel with the local machine as its only host, and the Slurm array script, run by
// hand with the variables an array task gets and through a stand-in for sbatch. Three
// generated clips with one, two and three scenes; the third starts out broken, so the failure
// records and the reruns are exercised too.
//
// FRAMORA_CLI names the built framora-cli; FRAMORA_SOURCE_DIR the source tree.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

const sourceDir = process.env.FRAMORA_SOURCE_DIR;
const cli = process.env.FRAMORA_CLI;
const guide = fs.readFileSync(path.join(sourceDir, 'docs/cluster.md'), 'utf8');
const slurmScript = path.join(sourceDir, 'scripts/framora-slurm-array.sh');

// The bash block after `<!-- cluster-test: NAME -->` in docs/cluster.md.
function block(name) {
  const found = guide.match(new RegExp(`<!-- cluster-test: ${name} -->\\n\`\`\`bash\\n([\\s\\S]*?)\`\`\`\\n`));
  assert.ok(found, `docs/cluster.md has no block "${name}"`);
  return found[1];
}

// Video name (file name without extension) -> scene colours, one second each. The third name
// holds what a shell or a JSON writer could trip on: quotes, a "$", a tab, non-ASCII letters.
const clips = {
  one: ['red'],
  'two words': ['red', 'blue'],
  'l\'été "$HOME"\tx': ['red', 'green', 'blue'],
};
const [, , broken] = Object.keys(clips);

let work;
let env;
const clipPath = (name) => path.join(work, 'clips', `${name}.mp4`);

// Copies the clips into DIR/videos, the third as a file that is not a video. Returns the
// list of their paths and a function that puts the real third clip in place.
function stageVideos(dir) {
  const videos = Object.keys(clips).map((name) => path.join(dir, 'videos', `${name}.mp4`));
  fs.mkdirSync(path.join(dir, 'videos'));
  videos.forEach((video, i) => fs.copyFileSync(clipPath(Object.keys(clips)[i]), video));
  fs.writeFileSync(videos[2], 'not a video');
  return { videos, mend: () => fs.copyFileSync(clipPath(broken), videos[2]) };
}

function makeClip(name) {
  const colours = clips[name];
  const inputs = colours.flatMap((c) => ['-f', 'lavfi', '-i', `color=c=${c}:size=320x180:rate=30:duration=1`]);
  const joined = `${colours.map((_, i) => `[${i}:v]`).join('')}concat=n=${colours.length}:v=1:a=0,format=yuv420p[v]`;
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...inputs,
    '-filter_complex', joined, '-map', '[v]', '-c:v', 'libx264', '-preset', 'ultrafast', clipPath(name)]);
}

// Runs bash on `script` in `dir`; the variables the guide's settings block would set come in
// `vars`.
function bash(script, dir, vars) {
  return spawnSync('bash', ['-c', script], { cwd: dir, env: { ...env, ...vars }, encoding: 'utf8' });
}

const jsonLines = (file) => fs.readFileSync(file, 'utf8').split('\n').filter((l) => l !== '').map((l) => JSON.parse(l));

// Every video done: one line each, the right scene count, the pictures on disk.
function assertAllDone(lines) {
  assert.deepEqual(
    Object.fromEntries(lines.map((r) => [r.video_name, r.total_scenes])),
    Object.fromEntries(Object.entries(clips).map(([name, colours]) => [name, colours.length])));
  assert.equal(lines.length, 3);
  for (const result of lines) {
    const pictures = fs.readdirSync(result.output_dir).filter((f) => /^scene_\d{3}_.*\.jpg$/.test(f));
    assert.equal(pictures.length, result.total_scenes, result.output_dir);
    for (const frame of result.frames) assert.ok(fs.existsSync(frame.path), frame.path);
  }
}

before(() => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'framora-cluster-'));
  const bin = path.join(work, 'bin');
  for (const dir of ['bin', 'home', 'clips', 'parallel', 'slurm']) fs.mkdirSync(path.join(work, dir));
  fs.symlinkSync(cli, path.join(bin, 'framora-cli'));
  fs.symlinkSync(path.join(sourceDir, 'tests/cluster/sbatch'), path.join(bin, 'sbatch'));
  // GNU parallel keeps its state under HOME: a private one leaves the user's alone.
  env = { ...process.env, HOME: path.join(work, 'home'), PATH: `${bin}:${process.env.PATH}` };
  for (const name of Object.keys(clips)) makeClip(name);
});

after(() => fs.rmSync(work, { recursive: true, force: true }));

describe('GNU parallel, the local machine as the only host', () => {
  let dir;
  let vars;
  let staged;

  before(() => {
    dir = path.join(work, 'parallel');
    vars = { FRAMORA_OUT: path.join(dir, 'frames'), list: 'videos.txt' };
    staged = stageVideos(dir);
    fs.writeFileSync(path.join(dir, 'hosts.txt'), '2/:\n');
    fs.writeFileSync(path.join(dir, 'videos.txt'), staged.videos.map((v) => `${v}\n`).join(''));
  });

  it('collects a line per video, a failed one as its exit status and video', () => {
    const run = bash(block('parallel-task') + block('parallel-run'), dir, vars);
    assert.equal(run.status, 1, run.stderr);
    const lines = jsonLines(path.join(dir, 'results.jsonl'));
    assert.equal(lines.length, 3);
    assert.deepEqual(lines.filter((r) => 'exit_status' in r), [{ exit_status: 1, video: staged.videos[2] }]);
    assert.deepEqual(lines.filter((r) => !('exit_status' in r)).map((r) => r.total_scenes).sort(), [1, 2]);
  });

  it('reruns the failed video alone and ends with every video done', () => {
    staged.mend();
    const rerun = bash(block('parallel-task') + block('parallel-rerun') + block('parallel-run'), dir, vars);
    assert.equal(rerun.status, 0, rerun.stderr);
    assert.equal(fs.readFileSync(path.join(dir, 'failed.txt'), 'utf8'), `${staged.videos[2]}\n`);
    assertAllDone(jsonLines(path.join(dir, 'results.jsonl')));
  });
});

describe('Slurm array script, run by hand', () => {
  const list = (name, lines) => {
    const file = path.join(work, 'slurm', name);
    fs.writeFileSync(file, lines.join('\n'));  // No newline after the last line.
    return file;
  };
  const runTask = (listFile, out, task, first) =>
    spawnSync(slurmScript, [listFile, out], {
      env: { ...env, SLURM_ARRAY_JOB_ID: '4711', SLURM_ARRAY_TASK_ID: String(task), SLURM_ARRAY_TASK_MIN: String(first) },
      encoding: 'utf8',
    });

  it('runs line N+1 for task N of an array that starts at 0, and refuses an index past the end', () => {
    const out = path.join(work, 'slurm', 'zero-based');
    const videos = list('zero-based.txt', Object.keys(clips).map(clipPath));
    for (const task of [0, 1, 2]) assert.equal(runTask(videos, out, task, 0).status, 0, `task ${task}`);
    const records = fs.readdirSync(path.join(out, 'results')).sort();
    assert.deepEqual(records, ['line-000001.jsonl', 'line-000002.jsonl', 'line-000003.jsonl']);
    const lines = records.flatMap((r) => jsonLines(path.join(out, 'results', r)));
    assert.deepEqual(lines.map((r) => r.video_name), Object.keys(clips));
    assertAllDone(lines);

    const past = runTask(videos, out, 3, 0);
    assert.equal(past.status, 2);
    assert.match(past.stderr, /task 3 asks for line 4, but .* ends before it/);
    assert.equal(fs.readdirSync(path.join(out, 'results')).length, 3);
  });

  it('refuses a blank line', () => {
    const blank = runTask(list('blank.txt', [clipPath('one'), '', clipPath('one')]), path.join(work, 'slurm', 'blank'), 2, 1);
    assert.equal(blank.status, 2);
    assert.match(blank.stderr, /line 2 of .* is blank/);
  });

  it('submits, collects and reruns the failed line as the guide says', () => {
    const dir = path.join(work, 'slurm');
    const vars = { FRAMORA_OUT: path.join(dir, 'frames'), list: 'videos.txt' };
    fs.symlinkSync(slurmScript, path.join(dir, 'framora-slurm-array.sh'));
    const staged = stageVideos(dir);
    list('videos.txt', staged.videos);

    assert.equal(bash(block('slurm-submit') + block('slurm-collect'), dir, vars).status, 0);
    const first = jsonLines(path.join(dir, 'results.jsonl'));
    assert.equal(first.length, 3);
    const failure = first[2];
    assert.deepEqual({ ...failure, array_job_id: 'job' },
      { exit_status: 1, line: 3, array_job_id: 'job', array_task_id: 3, video: staged.videos[2] });
    assert.match(fs.readFileSync(path.join(dir, `framora-${failure.array_job_id}_3.log`), 'utf8'), /line 3/);

    staged.mend();
    const rerun = bash(block('slurm-rerun') + block('slurm-collect'), dir, vars);
    assert.equal(rerun.status, 0, rerun.stderr);
    const job = rerun.stdout.match(/^Submitted batch job (\d+)$/m)?.[1];
    assert.deepEqual(fs.readdirSync(dir).filter((f) => f.startsWith(`framora-${job}_`)), [`framora-${job}_3.log`]);
    assertAllDone(jsonLines(path.join(dir, 'results.jsonl')));
  });
});
