import { describe, expect, it } from 'vitest';

import { IMAGE_FORMATS, isVideoPath, showsRecommended, type ImageFormat } from './formats';
import {
  MIN_SCENE_FRAMES,
  SCALE_FACTOR,
  SCENE_THRESHOLD,
  formatSliderValue,
  snapToRange,
} from './limits';

describe('slider values', () => {
  it.each([
    [SCENE_THRESHOLD, 0.1, '0.1'],
    [SCENE_THRESHOLD, 0.35000000000000003, '0.35'],
    [SCENE_THRESHOLD, 0.4, '0.4'],
    [SCENE_THRESHOLD, 0.45, '0.45'],
    [SCENE_THRESHOLD, 0.8, '0.8'],
    [SCENE_THRESHOLD, 0.9, '0.8'],
    [SCENE_THRESHOLD, 0.37, '0.35'],
    [MIN_SCENE_FRAMES, 5, '5'],
    [MIN_SCENE_FRAMES, 60, '60'],
    [MIN_SCENE_FRAMES, 12, '10'],
    [SCALE_FACTOR, 1, '1'],
    [SCALE_FACTOR, 4, '4'],
  ])('%o snaps %f to %s', (range, raw, shown) => {
    expect(formatSliderValue(snapToRange(raw, range))).toBe(shown);
  });

  it('starts every slider at a value on its own steps', () => {
    for (const range of [SCENE_THRESHOLD, MIN_SCENE_FRAMES, SCALE_FACTOR]) {
      expect(snapToRange(range.initial, range)).toBe(range.initial);
    }
  });
});

describe('"Recommended"', () => {
  it.each([
    ['jpg', []],
    ['png', ['jpg']],
    ['webp', ['jpg']],
  ] as const)('with %s selected it shows on %j', (selected, shownOn) => {
    const carriers = IMAGE_FORMATS.filter((format: ImageFormat) =>
      showsRecommended(format, selected),
    );
    expect(carriers).toEqual(shownOn);
  });
});

describe('video files', () => {
  it.each([
    ['/home/ann/clip.mp4', true],
    ['/home/ann/Clip.MKV', true],
    ['C:\\clips\\a.b.mov', true],
    ['/v/x.avi', true],
    ['/v/notes.txt', false],
    ['/v/mp4', false],
    ['/v/.mp4', false],
    ['/v.mp4/readme', false],
  ])('%s is a video: %s', (path, video) => {
    expect(isVideoPath(path)).toBe(video);
  });
});
