// The update control's steps that call the program: check, download and install, restart.
// They report only through `dispatch`, so the dialog's view stays free of calls.

import { checkUpdate, downloadAndInstall, restart } from '../bridge';
import type { UpdateAction, UpdateControl } from './update';

/** How long the line of a finished check stays. */
export const MESSAGE_MS = 3000;

export interface UpdateHost {
  dispatch(action: UpdateAction): void;
  control(): UpdateControl;
}

export type UpdateActions = ReturnType<typeof updateActions>;

export function updateActions(host: UpdateHost) {
  // The timer is never cancelled: when it fires it empties whatever line stands then, even
  // the "checking" line of a check started since.
  const expireMessage = () =>
    setTimeout(() => host.dispatch({ type: 'messageExpired' }), MESSAGE_MS);

  return {
    async check(): Promise<void> {
      host.dispatch({ type: 'checkStarted' });
      try {
        const update = await checkUpdate();
        if (update) {
          host.dispatch({ type: 'checkFound', update });
          return;
        }
        host.dispatch({ type: 'checkNothing' });
      } catch (error) {
        console.error('update check failed:', error);
        host.dispatch({ type: 'checkFailed' });
      }
      expireMessage();
    },

    /** Only with a release that a check found. */
    async downloadAndInstall(): Promise<void> {
      const update = host.control().found;
      if (!update) return;
      host.dispatch({ type: 'downloadStarted' });
      try {
        await downloadAndInstall(update, (event) => host.dispatch({ type: 'download', event }));
        host.dispatch({ type: 'installed' });
      } catch (error) {
        console.error('update download or install failed:', error);
        host.dispatch({ type: 'downloadFailed' });
      }
    },

    /**
     * Nothing is asked first, and a run in progress is not waited for. The program waits for
     * an install still under way and refuses the restart when it failed; the line says so.
     */
    async restart(): Promise<void> {
      host.dispatch({ type: 'restartStarted' });
      try {
        await restart();
      } catch (error) {
        console.error('restart failed:', error);
        host.dispatch({ type: 'restartFailed' });
      }
    },
  };
}
