import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { DownloadEvent, UpdateHandle } from '../bridge';
import { MESSAGE_MS, updateActions } from './actions';
import { initialUpdate, updateReducer, type UpdateAction, type UpdateControl } from './update';

const RELEASE: UpdateHandle = { rid: 1, version: '2.0.0' };

const started = (contentLength?: number): DownloadEvent => ({
  event: 'Started',
  data: contentLength === undefined ? {} : { contentLength },
});
const piece = (chunkLength: number): DownloadEvent => ({
  event: 'Progress',
  data: { chunkLength },
});

function run(actions: UpdateAction[], from: UpdateControl = initialUpdate): UpdateControl {
  return actions.reduce(updateReducer, from);
}

function downloading(events: DownloadEvent[], from: UpdateControl): UpdateControl {
  return run(
    [{ type: 'downloadStarted' }, ...events.map((event) => ({ type: 'download' as const, event }))],
    from,
  );
}

describe('updateReducer', () => {
  const available = run([{ type: 'checkStarted' }, { type: 'checkFound', update: RELEASE }]);

  it.each([
    [
      'a release found',
      { type: 'checkFound', update: RELEASE },
      'available',
      { key: 'about.update_found', version: '2.0.0' },
    ],
    ['nothing newer', { type: 'checkNothing' }, 'idle', { key: 'about.up_to_date' }],
    ['a failure', { type: 'checkFailed' }, 'idle', { key: 'about.update_error' }],
  ] as const)('ends a check on %s', (_, end, state, message) => {
    const checking = run([{ type: 'checkStarted' }]);
    expect(checking).toMatchObject({ state: 'checking', message: { key: 'about.checking' } });
    expect(run([end], checking)).toMatchObject({ state, message });
  });

  it.each([
    ['a known size, rounded', [started(300), piece(100), piece(1)], 34],
    ['a known size, all of it', [started(300), piece(200), piece(100)], 100],
    ['an unknown size: the last percent stays', [started(), piece(100), piece(100)], 0],
    ['a size of 0 counts as unknown', [started(0), piece(100)], 0],
  ])('counts the percent of %s', (_, events, percent) => {
    const control = downloading(events, available);
    expect(control).toMatchObject({ state: 'downloading', percent });
    // The line of the check stays during the download.
    expect(control.message).toEqual({ key: 'about.update_found', version: '2.0.0' });
  });

  it('starts a second download showing the first one’s last percent', () => {
    const failed = run(
      [{ type: 'downloadFailed' }],
      downloading([started(400), piece(100)], available),
    );
    expect(failed).toMatchObject({ state: 'idle', percent: 25, found: RELEASE });
    expect(failed.message).toEqual({ key: 'about.download_error' });
    const again = run([{ type: 'checkStarted' }, { type: 'checkFound', update: RELEASE }], failed);
    expect(downloading([], again)).toMatchObject({ state: 'downloading', percent: 25 });
    expect(downloading([started(), piece(50)], again).percent).toBe(25);
  });

  it('is ready on Finished, and a failing install still ends idle', () => {
    const finished = downloading(
      [started(10), piece(10), { event: 'Finished', data: {} }],
      available,
    );
    expect(finished.state).toBe('ready');
    expect(run([{ type: 'downloadFailed' }], finished).state).toBe('idle');
    expect(run([{ type: 'installed' }], downloading([started()], available)).state).toBe('ready');
  });

  it('keeps a refused restart’s line whichever of it and the install’s failure comes first', () => {
    const ready = downloading([started(10), piece(10)], available);
    for (const order of [
      ['downloadFailed', 'restartFailed'],
      ['restartFailed', 'downloadFailed'],
    ] as const) {
      const ended = run([{ type: 'restartStarted' }, ...order.map((type) => ({ type }))], ready);
      expect(ended).toMatchObject({ state: 'idle', message: { key: 'about.restart_failed' } });
    }
  });
});

// The steps against a faked program: `answers` settles each call by name.
function fakeProgram(answers: Record<string, () => Promise<unknown>>) {
  const calls: string[] = [];
  const listeners = new Map<string, (payload: unknown) => void>();
  (globalThis as { window?: unknown }).window = {
    __FRAMORA__: {
      invoke: (name: string) => {
        calls.push(name);
        return answers[name]?.() ?? Promise.reject({ message: `no ${name}`, kind: 'shell' });
      },
      listen: (event: string, callback: (payload: unknown) => void) => {
        listeners.set(event, callback);
        return () => listeners.delete(event);
      },
      pictureUrl: (path: string) => path,
    },
  };
  let control = initialUpdate;
  const actions = updateActions({
    dispatch: (action) => (control = updateReducer(control, action)),
    control: () => control,
  });
  return { actions, calls, listeners, control: () => control };
}

describe('updateActions', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    delete (globalThis as { window?: unknown }).window;
  });

  it('empties the line 3 s after a check; that timer also empties a newer check’s line', async () => {
    let answer: (value: unknown) => void = () => {};
    const program = fakeProgram({
      'plugin:updater|check': () => new Promise((resolve) => (answer = resolve)),
    });
    const first = program.actions.check();
    answer(null);
    await first;
    expect(program.control().message).toEqual({ key: 'about.up_to_date' });
    vi.advanceTimersByTime(MESSAGE_MS - 1000);

    void program.actions.check();
    expect(program.control()).toMatchObject({
      state: 'checking',
      message: { key: 'about.checking' },
    });
    vi.advanceTimersByTime(1000);
    expect(program.control()).toMatchObject({ state: 'checking', message: null });
  });

  it('shows a failed check for 3 s and writes the error to the console', async () => {
    const program = fakeProgram({
      'plugin:updater|check': () => Promise.reject({ message: 'bad pub_date', kind: 'shell' }),
    });
    await program.actions.check();
    expect(program.control()).toMatchObject({
      state: 'idle',
      message: { key: 'about.update_error' },
    });
    expect(console.error).toHaveBeenCalled();
    vi.advanceTimersByTime(MESSAGE_MS);
    expect(program.control().message).toBeNull();
  });

  it('keeps the release found, downloads it with its events, and keeps a failure’s line', async () => {
    let fail: (reason: unknown) => void = () => {};
    const program = fakeProgram({
      'plugin:updater|check': () => Promise.resolve(RELEASE),
      'plugin:updater|download_and_install': () => new Promise((_, reject) => (fail = reject)),
    });
    await program.actions.check();
    const download = program.actions.downloadAndInstall();
    const progress = program.listeners.get('plugin:updater|progress');
    progress?.({ id: 1, event: 'Started', data: { contentLength: 200 } });
    progress?.({ id: 1, event: 'Progress', data: { chunkLength: 50 } });
    expect(program.control()).toMatchObject({ state: 'downloading', percent: 25 });
    fail({ message: 'signature refused', kind: 'shell' });
    await download;
    expect(program.control()).toMatchObject({
      state: 'idle',
      found: RELEASE,
      message: { key: 'about.download_error' },
    });
    vi.advanceTimersByTime(10 * MESSAGE_MS);
    expect(program.control().message).toEqual({ key: 'about.download_error' });
    expect(program.listeners.size).toBe(0);
  });

  it('restarts once the program agrees, and keeps the line when it refuses', async () => {
    let refuse: (reason: unknown) => void = () => {};
    const program = fakeProgram({
      'plugin:process|restart': () => new Promise((_, reject) => (refuse = reject)),
    });
    const restarting = program.actions.restart();
    expect(program.control().message).toEqual({ key: 'about.restarting' });
    refuse({ message: 'the update was not installed: no bin/framora', kind: 'shell' });
    await restarting;
    expect(program.control()).toMatchObject({
      state: 'idle',
      message: { key: 'about.restart_failed' },
    });
    expect(console.error).toHaveBeenCalled();
    vi.advanceTimersByTime(10 * MESSAGE_MS);
    expect(program.control().message).toEqual({ key: 'about.restart_failed' });
    expect(program.calls).toEqual(['plugin:process|restart']);
  });
});
