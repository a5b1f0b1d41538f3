// The page language and text look-up. The language lives in the page's root component and
// reaches every view through LanguageContext; nothing is stored between starts.

import { createContext } from 'preact';
import { useContext } from 'preact/hooks';

import type { Language } from '../bridge';
import { CATALOGUE, type TextKey } from './catalogue';

export type { Language } from '../bridge';
export type { TextKey } from './catalogue';

/** The language every page load starts in, whatever the system's language. */
export const START_LANGUAGE: Language = 'en';

/** Looks up one text; a function of this type is what views use. */
export type Translate = (key: TextKey) => string;

/**
 * The text of `key` in `lang`.
 * @example translate('zh', 'main.frames') // '帧'
 */
export function translate(lang: Language, key: TextKey): string {
  return CATALOGUE[key][lang];
}

/**
 * The language the language button switches to: English from any Chinese code, else Chinese.
 * @example nextLanguage('zh') // 'en'
 */
export function nextLanguage(code: string): Language {
  return code.startsWith('zh') ? 'en' : 'zh';
}

export const LanguageContext = createContext<Language>(START_LANGUAGE);

/** The look-up for the current page language. */
export function useText(): Translate {
  const lang = useContext(LanguageContext);
  return (key) => translate(lang, key);
}
