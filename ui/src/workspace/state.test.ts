import { describe, expect, it } from 'vitest';

import type { ProgressPayload } from '../bridge';
import { initialWorkspace, workspaceReducer } from './state';

const saving: ProgressPayload = {
  video_name: 'clip',
  current_frame: 900,
  total_frames: 900,
  scene_count: 12,
  status: 'saving',
  current_timestamp: 58,
  current_frame_path: '/out/clip/scene_012_00-00-58.00.jpg',
};

describe('workspaceReducer', () => {
  it('starts a run without the progress a run unknown to this page left behind', () => {
    // The page was loaded again during a run: that run's events arrive, its reply never does.
    const orphaned = workspaceReducer(initialWorkspace, { type: 'progress', payload: saving });
    const line = { text: '[10:00:00 AM] 🚀 Task started: Analyzing keyframes...' };
    const started = workspaceReducer(orphaned, { type: 'runStarted', line });
    expect(started.progress).toBeNull();
    expect(started.isProcessing).toBe(true);
    const first = { ...saving, current_frame: 15, scene_count: 1, status: 'processing' as const };
    const next = workspaceReducer(started, { type: 'progress', payload: first });
    expect(next.progress).toEqual(first);
  });
});
