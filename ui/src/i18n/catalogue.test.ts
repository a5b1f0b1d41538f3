import { describe, expect, it } from 'vitest';

import { nextLanguage, translate } from '.';
import { CATALOGUE } from './catalogue';

const GROUPS = ['app', 'about', 'main', 'log', 'status'];

describe('TextCatalogue', () => {
  it('has a text for every key in both languages, in the five groups', () => {
    const faults = Object.entries(CATALOGUE).flatMap(([key, texts]) => [
      ...(GROUPS.includes(key.split('.')[0]) ? [] : [`${key}: unknown group`]),
      ...(['en', 'zh'] as const)
        .filter((lang) => !/\S/.test(texts[lang]) || texts[lang] !== texts[lang].trim())
        .map((lang) => `${key}: ${lang} text empty or padded`),
    ]);
    expect(faults).toEqual([]);
  });

  it('has only the languages en and zh', () => {
    for (const texts of Object.values(CATALOGUE))
      expect(Object.keys(texts).sort()).toEqual(['en', 'zh']);
  });

  it('says that a higher sensitivity means fewer cuts', () => {
    expect(translate('en', 'main.threshold_tip1')).toMatch(/^Higher: Fewer cuts/);
    expect(translate('zh', 'main.threshold_tip1')).toMatch(/^调大：切换更少/);
  });

  it.each([
    ['en', 'zh'],
    ['zh', 'en'],
    ['zh-CN', 'en'],
    ['', 'zh'],
  ])('switches from %j to %j', (from, to) => {
    expect(nextLanguage(from)).toBe(to);
  });
});
