import { afterEach, describe, expect, it } from 'vitest';

import {
  BridgeError,
  downloadAndInstall,
  getVideoInfo,
  onFileDrop,
  type DownloadEvent,
} from './bridge';

// The program's bridge, faked: every call rejects with `reason`.
function fakeBridge(reason: unknown) {
  const calls: [string, unknown][] = [];
  const listeners = new Map<string, (payload: unknown) => void>();
  const bridge = {
    invoke: (name: string, args: unknown) => {
      calls.push([name, args]);
      return Promise.reject(reason);
    },
    listen: (event: string, callback: (payload: unknown) => void) => {
      listeners.set(event, callback);
      return () => listeners.delete(event);
    },
    pictureUrl: (path: string) => path,
  };
  (globalThis as { window?: unknown }).window = { __FRAMORA__: bridge };
  return { calls, listeners };
}

afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

describe('bridge errors', () => {
  it.each([
    [{ message: '无法读取视频', kind: 'command' }, '无法读取视频', 'command'],
    [
      { message: 'refused: plugin:opener|open_path', kind: 'permission' },
      'refused: plugin:opener|open_path',
      'permission',
    ],
    [{ message: 'missing argument path', kind: 'shell' }, 'missing argument path', 'shell'],
    [{ message: 'odd kind', kind: 'other' }, 'odd kind', 'shell'],
    ['a bare text', 'a bare text', 'shell'],
  ])('%j rejects with %j of kind %s', async (reason, message, kind) => {
    fakeBridge(reason);
    const error = await getVideoInfo('/v/clip.mp4').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(BridgeError);
    expect(error).toMatchObject({ message, kind });
  });

  it('rejects outside the program instead of throwing', async () => {
    (globalThis as { window?: unknown }).window = {};
    await expect(getVideoInfo('/v/clip.mp4')).rejects.toMatchObject({ kind: 'shell' });
  });
});

describe('bridge events', () => {
  it('hands a drop over as its list of paths', () => {
    const { listeners } = fakeBridge(null);
    const seen: string[][] = [];
    const stop = onFileDrop((paths) => seen.push(paths));
    listeners.get('file-drop')?.({ paths: ['/v/a.mp4'] });
    stop();
    expect(seen).toEqual([['/v/a.mp4']]);
    expect(listeners.size).toBe(0);
  });

  it('hands a download only its own progress, and stops listening when the call ends', async () => {
    const { calls, listeners } = fakeBridge({ message: 'refused', kind: 'shell' });
    const seen: DownloadEvent[] = [];
    const download = downloadAndInstall({ rid: 7, version: '2.0.0' }, (event) => seen.push(event));
    const [[, args]] = calls as [string, { rid: number; progress: number }][];
    expect(args.rid).toBe(7);
    const emit = listeners.get('plugin:updater|progress');
    emit?.({ id: args.progress + 1, event: 'Progress', data: { chunkLength: 1 } });
    emit?.({ id: args.progress, event: 'Progress', data: { chunkLength: 2 } });
    await expect(download).rejects.toBeInstanceOf(BridgeError);
    expect(seen).toEqual([{ event: 'Progress', data: { chunkLength: 2 } }]);
    expect(listeners.size).toBe(0);
  });
});
