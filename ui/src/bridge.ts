// The only module that talks to the desktop program: its commands, its events, and the shell's
// window, dialog and opener operations. Command and event names appear nowhere else; the rest
// of the page calls the typed functions below.

import { VIDEO_EXTENSIONS, VIDEO_FILTER_NAME, type ImageFormat } from './formats';

/** Why a call failed: a command's own error, the shell refusing the call, or the grant. */
export type BridgeErrorKind = 'command' | 'shell' | 'permission';

/** What the program places in every page before its scripts run. */
interface DesktopBridge {
  /** Resolves with the answer; rejects with `{ message, kind }`. */
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Calls `callback` with each payload of `event` until the returned function is called. */
  listen(event: string, callback: (payload: unknown) => void): () => void;
  /** The address under which the window shows a picture file. */
  pictureUrl(path: string): string;
}

declare global {
  interface Window {
    __FRAMORA__?: DesktopBridge;
  }
}

/**
 * A failed call. For kind 'command' the message is the command's error text, already worded
 * in the language the back end was told, and is shown to the user as it stands.
 */
export class BridgeError extends Error {
  readonly kind: BridgeErrorKind;

  constructor(message: string, kind: BridgeErrorKind) {
    super(message);
    this.name = 'BridgeError';
    this.kind = kind;
  }
}

/** The page's languages. */
export type Language = 'en' | 'zh';

/** A probed video, as `get_video_info` answers. */
export interface VideoInfo {
  path: string;
  /** The file name without its last extension. */
  name: string;
  frame_count: number;
  fps: number;
  /** Seconds; 0 when the video does not say. */
  duration: number;
  width: number;
  height: number;
}

/** Everything one run needs; the keys are the command's own. */
export interface ExtractionRequest {
  videoPath: string;
  outputBaseDir: string;
  sceneThreshold: number;
  /** A whole number: the back end refuses fractions. */
  minSceneFrames: number;
  /** A whole number from 1 to 4. */
  scaleFactor: number;
  imageFormat: ImageFormat;
  /** The language of the run's own error texts. */
  lang: Language;
}

/** One saved scene of a run. */
export interface KeyFrameRecord {
  scene_index: number;
  /** Seconds from the start of the video. */
  timestamp: number;
  path: string;
}

/** A finished run, cancelled ones included. */
export interface ExtractionResult {
  video_name: string;
  /** The folder the pictures went to. */
  output_dir: string;
  frames: KeyFrameRecord[];
  total_scenes: number;
}

/** The payload of a run's progress event. Events may arrive out of order. */
export interface ProgressPayload {
  video_name: string;
  current_frame: number;
  total_frames: number;
  scene_count: number;
  status: 'processing' | 'saving';
  /** Seconds of the latest key frame; null before the first one. */
  current_timestamp: number | null;
  /** The latest key frame's picture, possibly still being written; null before the first. */
  current_frame_path: string | null;
}

/** Stops a listener. */
export type Unlisten = () => void;

function desktop(): DesktopBridge {
  const bridge = window.__FRAMORA__;
  if (!bridge) throw new BridgeError('not running inside the desktop program', 'shell');
  return bridge;
}

function isKind(value: unknown): value is BridgeErrorKind {
  return value === 'command' || value === 'shell' || value === 'permission';
}

// The program rejects with a plain object; anything else is a fault of the bridge itself.
function toBridgeError(reason: unknown): BridgeError {
  if (reason instanceof BridgeError) return reason;
  if (typeof reason === 'object' && reason !== null) {
    const { message, kind } = reason as { message?: unknown; kind?: unknown };
    if (typeof message === 'string') return new BridgeError(message, isKind(kind) ? kind : 'shell');
  }
  return new BridgeError(reason instanceof Error ? reason.message : String(reason), 'shell');
}

async function invoke<T>(name: string, args?: Record<string, unknown>): Promise<T> {
  try {
    return (await desktop().invoke(name, args ?? {})) as T;
  } catch (reason) {
    throw toBridgeError(reason);
  }
}

function listen<T>(event: string, callback: (payload: T) => void): Unlisten {
  const bridge = window.__FRAMORA__;
  // Outside the program nothing is ever sent; the page still renders.
  if (!bridge) return () => {};
  return bridge.listen(event, (payload) => callback(payload as T));
}

/**
 * The program's version text.
 * @example await getAppVersion() // the version CMake's project() declares
 */
export const getAppVersion = () => invoke<string>('get_app_version');

/** Tells the back end which language to word its messages in. */
export const setAppLanguage = (lang: Language) => invoke<null>('set_app_language', { lang });

/** Resolves with '' when FFmpeg is ready; any other text says why it is not. */
export const checkFfmpeg = () => invoke<string>('check_ffmpeg');

/** The folder under which runs write unless the user chooses another. */
export const getDefaultOutputDir = () => invoke<string>('get_default_output_dir');

/** Probes a video file. */
export const getVideoInfo = (path: string) => invoke<VideoInfo>('get_video_info', { path });

/** Runs one extraction to its end; a cancelled run resolves with what it saved. */
export const extractKeyframes = (request: ExtractionRequest) =>
  invoke<ExtractionResult>('extract_keyframes', { ...request });

/** Asks the running extraction to stop; it still resolves normally. */
export const cancelExtraction = () => invoke<null>('cancel_extraction');

/**
 * Calls `callback` for every progress event of any run.
 * @example const stop = onProgress((p) => console.log(p.current_frame)); stop();
 */
export const onProgress = (callback: (payload: ProgressPayload) => void) =>
  listen<ProgressPayload>('extraction-progress', callback);

/** Calls `callback` with the absolute paths of the files dropped on the window. */
export const onFileDrop = (callback: (paths: string[]) => void) =>
  listen<{ paths: string[] }>('file-drop', (payload) => callback(payload.paths));

/**
 * The absolute path of the video the program was started with (a file manager's "Open
 * With"), or null. The page asks once it listens, so the path cannot arrive too early.
 */
export const launchPath = () => invoke<string | null>('plugin:app|launch_path');

/** The address under which the window shows a picture that a run has written. */
export const pictureUrl = (path: string) => desktop().pictureUrl(path);

/** Operations on the window that shows the page. */
export const appWindow = {
  setTitle: (title: string) => invoke<null>('plugin:window|set_title', { title }),
  minimize: () => invoke<null>('plugin:window|minimize'),
  close: () => invoke<null>('plugin:window|close'),
};

/** The native dialogs; each resolves with null when the user cancels. */
export const dialogs = {
  openVideo: () =>
    invoke<string | null>('plugin:dialog|open', {
      filters: [{ name: VIDEO_FILTER_NAME, extensions: [...VIDEO_EXTENSIONS] }],
    }),
  chooseFolder: () => invoke<string | null>('plugin:dialog|open', { directory: true }),
};

/** Opens a web or mail address in the system's program for it. */
export const openUrl = (url: string) => invoke<null>('plugin:opener|open_url', { url });

/** Shows a run's output folder in the file manager; other folders are refused. */
export const openFolder = (path: string) => invoke<null>('plugin:opener|open_path', { path });

// --- Self-update and restart (the About dialog) ---

/** A newer release that `checkUpdate` found; `rid` is the program's handle for it. */
export interface UpdateHandle {
  rid: number;
  version: string;
  notes?: string;
  pub_date?: string;
}

/** One step of an update's download, in this order: Started, any number of Progress, Finished. */
export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished'; data: Record<string, never> };

// The program sends every download's steps under this name, tagged with the id the call chose.
const UPDATE_PROGRESS = 'plugin:updater|progress';
let lastProgressId = 0;

/** Asks the update server for a newer release; resolves with null when there is none. */
export const checkUpdate = () => invoke<UpdateHandle | null>('plugin:updater|check');

/**
 * Downloads, verifies and installs the release, calling `onEvent` for each step of the
 * download; resolves once the new version is installed (it runs after a restart).
 * @example await downloadAndInstall(update, (e) => e.event === 'Progress' && count(e.data.chunkLength))
 */
export async function downloadAndInstall(
  update: UpdateHandle,
  onEvent: (event: DownloadEvent) => void,
): Promise<void> {
  const id = ++lastProgressId;
  const stop = listen<DownloadEvent & { id: number }>(UPDATE_PROGRESS, ({ id: of, ...event }) => {
    if (of === id) onEvent(event as DownloadEvent);
  });
  try {
    await invoke<null>('plugin:updater|download_and_install', { rid: update.rid, progress: id });
  } finally {
    stop();
  }
}

/** Ends the program and starts it again (the newly installed version, after an update). */
export const restart = () => invoke<null>('plugin:process|restart');
