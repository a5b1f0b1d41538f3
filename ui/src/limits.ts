// Ranges, steps and defaults of the three sliders of the control panel. The back end keeps the
// same ranges and defaults (src/extract/request_limits.h, whose test reads this file and fails
// when the two differ); the page offers exactly these values.

export interface SliderRange {
  readonly min: number;
  readonly max: number;
  readonly step: number;
  readonly initial: number;
}

/** Scene sensitivity: the detector cuts less often as the value grows. */
export const SCENE_THRESHOLD: SliderRange = { min: 0.1, max: 0.8, step: 0.05, initial: 0.35 };

/** Minimum scene length, in pictures of the 15-per-second stream. */
export const MIN_SCENE_FRAMES: SliderRange = { min: 5, max: 60, step: 5, initial: 15 };

/** Output scale: 1 keeps the video's size, 2 to 4 enlarge the saved pictures. */
export const SCALE_FACTOR: SliderRange = { min: 1, max: 4, step: 1, initial: 1 };

/**
 * A slider's value snapped to its step and kept inside its range, without the binary
 * fraction noise that arithmetic on decimal steps leaves behind.
 * @example snapToRange(0.35000000000000003, SCENE_THRESHOLD) // 0.35
 */
export function snapToRange(value: number, range: SliderRange): number {
  const steps = Math.round((value - range.min) / range.step);
  const snapped = range.min + steps * range.step;
  const clamped = Math.min(range.max, Math.max(range.min, snapped));
  return Number(clamped.toFixed(stepDecimals(range.step)));
}

/**
 * A value in its shortest decimal form: 0.4, not 0.40.
 * @example formatSliderValue(0.4) // '0.4'
 */
export function formatSliderValue(value: number): string {
  return String(Number(value.toFixed(6)));
}

function stepDecimals(step: number): number {
  const text = String(step);
  const dot = text.indexOf('.');
  return dot < 0 ? 0 : text.length - dot - 1;
}
