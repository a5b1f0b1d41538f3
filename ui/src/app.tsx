// The page's frame and its page-wide state: language, colour scheme, About open and the
// program's version, and the workspace's state with the steps that change it. The start-up
// calls run here, once per page load, in their fixed order.

import { useEffect, useMemo, useReducer, useRef, useState } from 'preact/hooks';

import { AboutDialog } from './about';
import { appWindow, getAppVersion } from './bridge';
import { LanguageContext, START_LANGUAGE, nextLanguage, translate, type Language } from './i18n';
import { HeaderBar } from './titlebar';
import { ExtractionWorkspace } from './workspace';
import { workspaceActions } from './workspace/actions';
import { initialWorkspace, workspaceReducer } from './workspace/state';
import style from './app.module.css';

export function App() {
  const [language, setLanguage] = useState<Language>(START_LANGUAGE);
  const [dark, setDark] = useState(true);
  const [aboutOpen, setAboutOpen] = useState(false);
  const [appVersion, setAppVersion] = useState<string | null>(null);
  const [workspace, dispatch] = useReducer(workspaceReducer, initialWorkspace);

  // The steps read the state of the latest render when they start, not of the first one.
  const latest = useRef({ workspace, language });
  latest.current = { workspace, language };
  const actions = useMemo(
    () =>
      workspaceActions({
        dispatch,
        state: () => latest.current.workspace,
        language: () => latest.current.language,
        text: () => {
          const lang = latest.current.language;
          return (key) => translate(lang, key);
        },
      }),
    [],
  );

  // Start-up, step 1: the version, not awaited by the rest; a failure leaves it unknown.
  useEffect(() => {
    getAppVersion().then(setAppVersion, () => {});
  }, []);

  // Step 2, and again after every language switch: the window title.
  useEffect(() => {
    appWindow.setTitle(translate(language, 'app.name')).catch(() => {});
  }, [language]);

  // Steps 3 and 4: the listeners, then the chain of language, FFmpeg and output folder.
  useEffect(() => {
    const stop = actions.listen();
    void actions.startUp(latest.current.language);
    // Tells automation that the page has started and listens.
    document.body.dataset.ready = 'true';
    return stop;
  }, [actions]);

  useEffect(() => {
    document.documentElement.dataset.theme = dark ? 'dark' : 'light';
  }, [dark]);

  return (
    <LanguageContext.Provider value={language}>
      <div class={style.page}>
        <HeaderBar
          dark={dark}
          onOpenAbout={() => setAboutOpen(true)}
          onToggleLanguage={() => setLanguage(nextLanguage(language))}
          onToggleTheme={() => setDark(!dark)}
        />
        <ExtractionWorkspace state={workspace} actions={actions} appVersion={appVersion} />
        <AboutDialog open={aboutOpen} appVersion={appVersion} onClose={() => setAboutOpen(false)} />
      </div>
    </LanguageContext.Provider>
  );
}
