// What the workspace makes of a run's progress events: the merged snapshot, the share done and
// the clock texts. Pure functions; the views only render their results.

import type { ProgressPayload } from '../bridge';

/** The merged copy of a run's progress events, as shown. */
export type ProgressSnapshot = ProgressPayload;

/**
 * Folds one event into the snapshot. Events come from several threads and may arrive out of
 * order, so the frame and scene counters never go down and "saving", once seen, stays until
 * the run ends; every other field is the newest event's.
 * @example mergeProgress(null, payload) // payload unchanged
 */
export function mergeProgress(
  previous: ProgressSnapshot | null,
  next: ProgressPayload,
): ProgressSnapshot {
  if (!previous) return next;
  return {
    ...next,
    current_frame: Math.max(previous.current_frame, next.current_frame),
    scene_count: Math.max(previous.scene_count, next.scene_count),
    status: previous.status === 'saving' ? 'saving' : next.status,
  };
}

/**
 * The share of the run done, from 0 to 1. A total of 0 counts as nothing done, and a current
 * frame past the estimated total counts as all done, so the bar never leaves its box.
 * @example progressRatio({ current_frame: 1260, total_frames: 3000 }) // 0.42
 */
export function progressRatio(
  snapshot: Pick<ProgressSnapshot, 'current_frame' | 'total_frames'>,
): number {
  if (!(snapshot.total_frames > 0)) return 0;
  return Math.min(1, Math.max(0, snapshot.current_frame / snapshot.total_frames));
}

/**
 * The share done as a whole percentage, halves rounded up.
 * @example progressPercent({ current_frame: 1, total_frames: 8 }) // 13
 */
export function progressPercent(
  snapshot: Pick<ProgressSnapshot, 'current_frame' | 'total_frames'>,
): number {
  return Math.round(progressRatio(snapshot) * 100);
}

/** What a clock shows when it has no value. */
export const NO_CLOCK = '--:--:--';

/**
 * Seconds as hours:minutes:seconds, each at least two digits, fractions dropped.
 * @example formatClock(3725.9) // '01:02:05'
 */
export function formatClock(seconds: number): string {
  const whole = Math.floor(seconds);
  const parts = [Math.floor(whole / 3600), Math.floor((whole % 3600) / 60), whole % 60];
  return parts.map((part) => String(part).padStart(2, '0')).join(':');
}

/**
 * A key frame's time in the clock format, or the empty clock when there is none yet (null or
 * 0: no picture lies at the very start of the stream).
 * @example formatTimestamp(null) // '--:--:--'
 */
export function formatTimestamp(seconds: number | null | undefined): string {
  return seconds ? formatClock(seconds) : NO_CLOCK;
}

/**
 * A frame rate with at most two decimals.
 * @example formatFps(29.97002997) // '29.97'
 */
export function formatFps(fps: number): string {
  return String(Number(fps.toFixed(2)));
}
