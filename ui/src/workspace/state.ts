// The workspace's state and every change made to it, as one pure reducer. The asynchronous
// steps that call the program live in actions.ts and only dispatch these changes.

import type { ProgressPayload, VideoInfo } from '../bridge';
import type { ConsoleLine } from '../console/lines';
import { DEFAULT_IMAGE_FORMAT, type ImageFormat } from '../formats';
import { MIN_SCENE_FRAMES, SCALE_FACTOR, SCENE_THRESHOLD } from '../limits';
import { mergeProgress, type ProgressSnapshot } from './progress';

export interface WorkspaceState {
  /** Full path of the chosen video; empty until one is chosen. */
  videoPath: string;
  /** The last successful probe; kept when a later probe fails. */
  video: VideoInfo | null;
  outputBaseDir: string;
  /** Set once the start-up check found FFmpeg; never set again after a failed start-up. */
  ffmpegReady: boolean;
  isProcessing: boolean;
  /** Exists from a run's first event to the run's end. */
  progress: ProgressSnapshot | null;
  lines: ConsoleLine[];
  sceneThreshold: number;
  minSceneFrames: number;
  scaleFactor: number;
  imageFormat: ImageFormat;
}

export const initialWorkspace: WorkspaceState = {
  videoPath: '',
  video: null,
  outputBaseDir: '',
  ffmpegReady: false,
  isProcessing: false,
  progress: null,
  lines: [],
  sceneThreshold: SCENE_THRESHOLD.initial,
  minSceneFrames: MIN_SCENE_FRAMES.initial,
  scaleFactor: SCALE_FACTOR.initial,
  imageFormat: DEFAULT_IMAGE_FORMAT,
};

/** The settings a user changes with the control panel. */
export type Setting = 'sceneThreshold' | 'minSceneFrames' | 'scaleFactor';

export type WorkspaceAction =
  | { type: 'line'; line: ConsoleLine }
  | { type: 'ffmpeg'; ready: boolean }
  | { type: 'outputDir'; path: string }
  | { type: 'videoPath'; path: string }
  | { type: 'videoInfo'; video: VideoInfo }
  | { type: 'setting'; setting: Setting; value: number }
  | { type: 'format'; format: ImageFormat }
  | { type: 'runStarted'; line: ConsoleLine }
  | { type: 'progress'; payload: ProgressPayload }
  | { type: 'runEnded' };

export function workspaceReducer(state: WorkspaceState, action: WorkspaceAction): WorkspaceState {
  switch (action.type) {
    case 'line':
      return { ...state, lines: [...state.lines, action.line] };
    case 'ffmpeg':
      return { ...state, ffmpegReady: action.ready };
    case 'outputDir':
      return { ...state, outputBaseDir: action.path };
    case 'videoPath':
      return { ...state, videoPath: action.path };
    case 'videoInfo':
      return { ...state, video: action.video };
    case 'setting':
      return { ...state, [action.setting]: action.value };
    case 'format':
      return { ...state, imageFormat: action.format };
    case 'runStarted':
      // A run starts with an empty console holding only its first line, and with no progress:
      // events of a run whose reply this page never saw (it was loaded again meanwhile) must
      // not carry their counts or "saving" into the new run.
      return { ...state, isProcessing: true, progress: null, lines: [action.line] };
    case 'progress':
      return { ...state, progress: mergeProgress(state.progress, action.payload) };
    case 'runEnded':
      return { ...state, isProcessing: false, progress: null };
  }
}
