import { describe, expect, it } from 'vitest';

import type { ProgressPayload } from '../bridge';
import {
  formatClock,
  formatTimestamp,
  mergeProgress,
  progressPercent,
  progressRatio,
} from './progress';

const event = (fields: Partial<ProgressPayload>): ProgressPayload => ({
  video_name: 'clip',
  current_frame: 0,
  total_frames: 300,
  scene_count: 0,
  status: 'processing',
  current_timestamp: null,
  current_frame_path: null,
  ...fields,
});

describe('mergeProgress', () => {
  it('takes the first event unchanged', () => {
    const first = event({ current_frame: 15 });
    expect(mergeProgress(null, first)).toBe(first);
  });

  it('never lowers the counters and keeps the newest other fields', () => {
    const old = event({ current_frame: 150, scene_count: 4, current_frame_path: '/a.jpg' });
    const late = event({
      current_frame: 90,
      scene_count: 3,
      total_frames: 320,
      current_timestamp: 6,
      current_frame_path: '/b.jpg',
    });
    expect(mergeProgress(old, late)).toEqual({
      ...late,
      current_frame: 150,
      scene_count: 4,
    });
  });

  it.each([
    ['processing', 'saving', 'saving'],
    ['saving', 'processing', 'saving'],
    ['saving', 'saving', 'saving'],
    ['processing', 'processing', 'processing'],
  ] as const)('status %s then %s gives %s', (before, after, merged) => {
    const snapshot = mergeProgress(event({ status: before }), event({ status: after }));
    expect(snapshot.status).toBe(merged);
  });
});

describe('progress share', () => {
  it.each([
    // current, total, percent shown, bar share
    [1260, 3000, 42, 0.42],
    [1, 8, 13, 0.125], // 12.5 rounds up
    [1, 200, 1, 0.005], // 0.5 rounds up
    [0, 300, 0, 0],
    [300, 300, 100, 1],
    [0, 0, 0, 0], // no total: nothing done, no division
    [15, 0, 0, 0],
    [330, 300, 100, 1], // past the estimate: the bar stays in its box
  ])('%i of %i frames shows %i%% and a bar of %f', (current, total, percent, share) => {
    const snapshot = { current_frame: current, total_frames: total };
    expect(progressPercent(snapshot)).toBe(percent);
    expect(progressRatio(snapshot)).toBeCloseTo(share, 10);
  });
});

describe('clock', () => {
  it.each([
    [0, '00:00:00'],
    [59.99, '00:00:59'],
    [60, '00:01:00'],
    [3725.9, '01:02:05'],
    [360000, '100:00:00'],
  ])('%f seconds read %s', (seconds, text) => {
    expect(formatClock(seconds)).toBe(text);
  });

  it.each([
    [null, '--:--:--'],
    [0, '--:--:--'],
    [1 / 15, '00:00:00'],
    [75.2, '00:01:15'],
  ])('a key frame at %s reads %s', (seconds, text) => {
    expect(formatTimestamp(seconds)).toBe(text);
  });
});
