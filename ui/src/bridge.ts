// The only module that talks to the desktop program: commands, the progress event, and the
// shell's window, dialog, opener and process operations. Command names appear nowhere else.

/** What the program places in every page before its scripts run. */
interface DesktopBridge {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  pictureUrl(path: string): string;
}

declare global {
  interface Window {
    __FRAMORA__?: DesktopBridge;
  }
}

/** The payload of "extraction-progress". */
export interface ProgressPayload {
  video_name: string;
  current_frame: number;
  total_frames: number;
  scene_count: number;
  status: 'processing' | 'saving';
  current_timestamp: number | null;
  current_frame_path: string | null;
}

function desktop(): DesktopBridge {
  const bridge = window.__FRAMORA__;
  if (!bridge) throw 'not running inside the desktop program';
  return bridge;
}

/**
 * Calls a command or a shell operation; rejects with the error text.
 * @example await invoke('get_app_version') // "1.0.6"
 */
export function invoke<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return desktop().invoke(name, args) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

/** Calls `handler` for every "extraction-progress" event; returns the function that stops it. */
export function onProgress(handler: (payload: ProgressPayload) => void): () => void {
  return desktop().listen('extraction-progress', (payload) => handler(payload as ProgressPayload));
}

/** The address under which the window shows a picture a run has written. */
export function pictureUrl(path: string): string {
  return desktop().pictureUrl(path);
}

export const getAppVersion = () => invoke<string>('get_app_version');
export const setAppLanguage = (lang: string) => invoke<null>('set_app_language', { lang });
export const checkFfmpeg = () => invoke<string>('check_ffmpeg');
export const getDefaultOutputDir = () => invoke<string>('get_default_output_dir');

/** Operations of the window that shows the page. */
export const appWindow = {
  setTitle: (title: string) => invoke<null>('plugin:window|set_title', { title }),
  minimize: () => invoke<null>('plugin:window|minimize'),
  close: () => invoke<null>('plugin:window|close'),
};

/** Native dialogs; null when the user cancels. */
export const dialogs = {
  openVideo: () =>
    invoke<string | null>('plugin:dialog|open', {
      filters: [{ name: 'Video', extensions: ['mp4', 'avi', 'mov', 'mkv'] }],
    }),
  chooseFolder: () => invoke<string | null>('plugin:dialog|open', { directory: true }),
};

/** Opens an http, https, mailto or tel address outside the window. */
export const openUrl = (url: string) => invoke<null>('plugin:opener|open_url', { url });

/** Ends the program and starts it again. */
export const restart = () => invoke<null>('plugin:process|restart');
