// The workspace's steps that call the program: the start-up chain, choosing a video (by dialog
// or by drop) and a folder, a run and its cancel. Each reads the state it needs when it starts
// and reports only through `dispatch`, so the views stay free of calls.

import {
  cancelExtraction,
  checkFfmpeg,
  dialogs,
  extractKeyframes,
  getDefaultOutputDir,
  getVideoInfo,
  launchPath,
  onFileDrop,
  onProgress,
  openFolder,
  setAppLanguage,
  type Language,
  type Unlisten,
} from '../bridge';
import { stampLine } from '../console/lines';
import { fileName, isVideoPath, type ImageFormat } from '../formats';
import type { Translate } from '../i18n';
import type { Setting, WorkspaceAction, WorkspaceState } from './state';

/** What the steps need from the page; the getters answer for the moment they are called. */
export interface WorkspaceHost {
  dispatch(action: WorkspaceAction): void;
  state(): WorkspaceState;
  language(): Language;
  text(): Translate;
}

export type WorkspaceActions = ReturnType<typeof workspaceActions>;

// A BridgeError's message is the text to show; a command's own text is already translated.
function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function workspaceActions(host: WorkspaceHost) {
  // Set before the first await of a run, so a second press in the same instant starts nothing.
  let running = false;

  const say = (message: string, folder?: string) =>
    host.dispatch({ type: 'line', line: stampLine(message, new Date(), folder) });

  // Keeps the path at once, then its details when the probe succeeds; a failed probe leaves
  // the details of the video before it on show.
  async function takeVideo(path: string): Promise<void> {
    host.dispatch({ type: 'videoPath', path });
    try {
      const video = await getVideoInfo(path);
      host.dispatch({ type: 'videoInfo', video });
      say(`📹 ${video.name} (${video.width}x${video.height})`);
    } catch (error) {
      say(`❌ Error: ${errorText(error)}`);
    }
  }

  // A file that came without the dialog's filter (dropped, or given on the command line):
  // a video is taken like a chosen one; any other file only says why it was not.
  async function takeFile(path: string): Promise<void> {
    if (isVideoPath(path)) {
      await takeVideo(path);
    } else {
      say(`❌ Error: ${host.text()('log.drop_not_video')}: ${fileName(path)}`);
    }
  }

  // Files dropped on the window: exactly one is taken as above. Ignored while a run is under
  // way.
  async function takeDrop(paths: string[]): Promise<void> {
    if (running) return;
    if (paths.length !== 1) {
      say(`❌ Error: ${host.text()('log.drop_several')}`);
    } else {
      await takeFile(paths[0]);
    }
  }

  return {
    /** Progress and dropped files, from page start to page end. */
    listen(): Unlisten {
      const stopProgress = onProgress((payload) => host.dispatch({ type: 'progress', payload }));
      const stopDrops = onFileDrop((paths) => void takeDrop(paths));
      return () => {
        stopProgress();
        stopDrops();
      };
    },

    /**
     * The start-up chain: language, FFmpeg check, default folder, each after the last; then
     * the video the program was started with, if any.
     */
    async startUp(lang: Language): Promise<void> {
      await setAppLanguage(lang).catch(() => {});
      try {
        const missing = await checkFfmpeg();
        if (missing === '') {
          host.dispatch({ type: 'ffmpeg', ready: true });
        } else {
          say(missing);
        }
        host.dispatch({ type: 'outputDir', path: await getDefaultOutputDir() });
      } catch (error) {
        host.dispatch({ type: 'ffmpeg', ready: false });
        say(`Init failed: ${errorText(error)}`);
      }
      // The video the program was started with comes last, whatever the chain's outcome; a
      // video chosen or dropped meanwhile stays.
      const path = await launchPath().catch(() => null);
      if (path !== null && host.state().videoPath === '') await takeFile(path);
    },

    async chooseVideo(): Promise<void> {
      if (running) return;
      let path: string | null;
      try {
        path = await dialogs.openVideo();
      } catch (error) {
        say(`❌ Error: ${errorText(error)}`);
        return;
      }
      if (path !== null) await takeVideo(path);
    },

    async chooseFolder(): Promise<void> {
      if (running) return;
      const path = await dialogs.chooseFolder().catch(() => null);
      if (path !== null) host.dispatch({ type: 'outputDir', path });
    },

    setSetting(setting: Setting, value: number): void {
      if (!running) host.dispatch({ type: 'setting', setting, value });
    },

    setFormat(format: ImageFormat): void {
      if (!running) host.dispatch({ type: 'format', format });
    },

    async start(): Promise<void> {
      if (running) return;
      const state = host.state();
      const t = host.text();
      if (!state.videoPath || !state.outputBaseDir) {
        say(t('log.warning_dir'));
        return;
      }
      running = true;
      host.dispatch({ type: 'runStarted', line: stampLine(t('log.start'), new Date()) });
      try {
        const result = await extractKeyframes({
          videoPath: state.videoPath,
          outputBaseDir: state.outputBaseDir,
          sceneThreshold: state.sceneThreshold,
          minSceneFrames: state.minSceneFrames,
          scaleFactor: state.scaleFactor,
          imageFormat: state.imageFormat,
          lang: host.language(),
        });
        const done = host.text();
        say(`${done('log.success')}: ${result.total_scenes}`);
        say(`${done('log.saved_to')}: ${result.output_dir}`, result.output_dir);
      } catch (error) {
        say(`❌ Interrupted: ${errorText(error)}`);
      } finally {
        running = false;
        host.dispatch({ type: 'runEnded' });
      }
    },

    /** Asks the run to stop; its reply still ends it, with what it saved. */
    cancel(): void {
      cancelExtraction().catch(() => {});
    },

    /** Shows a run's output folder in the file manager. */
    showFolder(path: string): void {
      openFolder(path).catch((error) => console.error(error));
    },
  };
}
