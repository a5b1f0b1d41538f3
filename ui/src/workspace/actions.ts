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

  // Files dropped on the window: one video is taken like a chosen one; anything else only
  // says why it was not. Ignored while a run is under way.
  async function takeDrop(paths: string[]): Promise<void> {
    if (running) return;
    const t = host.text();
    if (paths.length !== 1) {
      say(`❌ Error: ${t('log.drop_several')}`);
    } else if (!isVideoPath(paths[0])) {
      say(`❌ Error: ${t('log.drop_not_video')}: ${fileName(paths[0])}`);
    } else {
      await takeVideo(paths[0]);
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

    /** The start-up chain: language, FFmpeg check, default folder, each after the last. */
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
