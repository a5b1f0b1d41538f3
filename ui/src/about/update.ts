// The About dialog's update control as one pure reducer: where it stands, the line under the
// version, and the download's percent. The steps that call the program and keep the timer
// live in actions.ts and only dispatch these changes.

import type { DownloadEvent, UpdateHandle } from '../bridge';

export type UpdateState = 'idle' | 'checking' | 'available' | 'downloading' | 'ready';

/** The line under the version, as catalogue keys; drawn in the page's current language. */
export type UpdateMessage =
  | {
      key:
        | 'about.checking'
        | 'about.up_to_date'
        | 'about.update_error'
        | 'about.download_error'
        | 'about.restarting'
        | 'about.restart_failed';
    }
  | { key: 'about.update_found'; version: string };

export interface UpdateControl {
  state: UpdateState;
  /** Null: no line. */
  message: UpdateMessage | null;
  /** Whole percent of the download, kept after it ends and shown again by the next one. */
  percent: number;
  /** The last release a check found; kept after a failed download. */
  found: UpdateHandle | null;
  /** Bytes of the running download so far, and its announced size (0: unknown). */
  downloaded: number;
  total: number;
}

export const initialUpdate: UpdateControl = {
  state: 'idle',
  message: null,
  percent: 0,
  found: null,
  downloaded: 0,
  total: 0,
};

export type UpdateAction =
  | { type: 'checkStarted' }
  | { type: 'checkFound'; update: UpdateHandle }
  | { type: 'checkNothing' }
  | { type: 'checkFailed' }
  /** The 3-second timer of a finished check: empties whatever line stands by then. */
  | { type: 'messageExpired' }
  | { type: 'downloadStarted' }
  | { type: 'download'; event: DownloadEvent }
  | { type: 'installed' }
  | { type: 'downloadFailed' }
  /** Restart pressed: the program first lets a running install end, the window still open. */
  | { type: 'restartStarted' }
  /** The program refused the restart (the install failed or did not end) and runs on. */
  | { type: 'restartFailed' };

export function updateReducer(control: UpdateControl, action: UpdateAction): UpdateControl {
  switch (action.type) {
    case 'checkStarted':
      return { ...control, state: 'checking', message: { key: 'about.checking' } };
    case 'checkFound':
      return {
        ...control,
        state: 'available',
        found: action.update,
        message: { key: 'about.update_found', version: action.update.version },
      };
    case 'checkNothing':
      return { ...control, state: 'idle', message: { key: 'about.up_to_date' } };
    case 'checkFailed':
      return { ...control, state: 'idle', message: { key: 'about.update_error' } };
    case 'messageExpired':
      return { ...control, message: null };
    case 'downloadStarted':
      // The line stays, and so does the percent of an earlier download until news arrives.
      return { ...control, state: 'downloading', downloaded: 0, total: 0 };
    case 'download':
      return downloadStep(control, action.event);
    case 'installed':
      return { ...control, state: 'ready' };
    case 'downloadFailed':
      // A refused restart may answer before the install's own failure arrives; its line
      // already says the update was not installed, and stays.
      if (control.message?.key === 'about.restart_failed') return { ...control, state: 'idle' };
      return { ...control, state: 'idle', message: { key: 'about.download_error' } };
    case 'restartStarted':
      return { ...control, message: { key: 'about.restarting' } };
    case 'restartFailed':
      // Like a failed download, the line stays; a check can start over.
      return { ...control, state: 'idle', message: { key: 'about.restart_failed' } };
  }
}

function downloadStep(control: UpdateControl, event: DownloadEvent): UpdateControl {
  switch (event.event) {
    case 'Started':
      return { ...control, total: event.data.contentLength ?? 0 };
    case 'Progress': {
      const downloaded = control.downloaded + event.data.chunkLength;
      // Without a known size the last percent stays on show.
      const percent =
        control.total > 0 ? Math.round((downloaded / control.total) * 100) : control.percent;
      return { ...control, downloaded, percent };
    }
    case 'Finished':
      return { ...control, state: 'ready' };
  }
}
