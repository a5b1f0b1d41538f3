import { describe, expect, it } from 'vitest';

import { lineNumber, lineTone, stampLine } from './lines';

describe('console lines', () => {
  it.each([
    [0, '[01]'],
    [8, '[09]'],
    [9, '[10]'],
    [99, '[100]'],
    [1233, '[1234]'],
  ])('line %i is numbered %s', (index, number) => {
    expect(lineNumber(index)).toBe(number);
  });

  it.each([
    ['✅ Extraction complete! Total scenes extracted: 12', 'success'],
    ['❌ Interrupted: no such file', 'error'],
    ['Init failed: 未找到内置的 FFmpeg 引擎', 'plain'],
    ['📁 Saved to: /home/ann/Videos/extracted_frames/clip', 'plain'],
  ] as const)('%s is %s', (message, tone) => {
    expect(lineTone(stampLine(message, new Date()).text)).toBe(tone);
  });

  it('stamps the time of day before the message', () => {
    const at = new Date(2024, 0, 1, 10, 32, 5);
    const line = stampLine('🚀 go', at, '/out');
    expect(line).toEqual({ text: `[${at.toLocaleTimeString()}] 🚀 go`, folder: '/out' });
    expect(stampLine('x', at)).not.toHaveProperty('folder');
  });
});
