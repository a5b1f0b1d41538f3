// The ExtractionWorkspace: the page's one working view under the header. The stage and tabs
// take the left three of five columns, the controls, the output folder and the actions the
// right two; the console runs across the bottom. State and steps come from the page root.

import { ConsoleArea } from '../console';
import { useText } from '../i18n';
import type { WorkspaceActions } from './actions';
import { ControlPanel } from './controls';
import { Stage, TabBar } from './stage';
import type { WorkspaceState } from './state';
import style from './style.module.css';

export interface ExtractionWorkspaceProps {
  state: WorkspaceState;
  actions: WorkspaceActions;
  /** Null until the program has said its version. */
  appVersion: string | null;
}

export function ExtractionWorkspace({ state, actions, appVersion }: ExtractionWorkspaceProps) {
  const t = useText();
  const busy = state.isProcessing;
  const canStart = state.videoPath !== '' && state.ffmpegReady && !busy;
  return (
    <main class={style.main} data-drag-region>
      <div class={style.upper} data-drag-region>
        <div class={style.left} data-drag-region>
          <Stage
            videoPath={state.videoPath}
            video={state.video}
            isProcessing={busy}
            progress={state.progress}
            onPick={() => void actions.chooseVideo()}
          />
          <TabBar />
        </div>
        <div class={style.right} data-drag-region>
          <ControlPanel
            sceneThreshold={state.sceneThreshold}
            minSceneFrames={state.minSceneFrames}
            scaleFactor={state.scaleFactor}
            imageFormat={state.imageFormat}
            disabled={busy}
            onSetting={actions.setSetting}
            onFormat={actions.setFormat}
          />
          <section class={style.output}>
            <h2 class="section-title">{t('main.output_path')}</h2>
            <div class={`${style.folder} glass`}>
              <input
                class={style.path}
                type="text"
                readOnly
                value={state.outputBaseDir}
                placeholder={t('main.output_empty')}
                title={state.outputBaseDir}
                aria-label={t('main.output_path')}
              />
              <button
                type="button"
                class={style.browse}
                disabled={busy}
                aria-label={t('main.output_path')}
                onClick={() => void actions.chooseFolder()}
              >
                📁
              </button>
            </div>
          </section>
          <div class={style.actions} data-drag-region>
            {busy && (
              <button type="button" class={style.cancel} onClick={actions.cancel}>
                {t('main.btn_cancel')}
              </button>
            )}
            <button
              type="button"
              class={`${style.start} ${busy ? style.processing : 'primary'}`}
              disabled={!canStart}
              onClick={() => void actions.start()}
            >
              {busy ? (
                <>
                  <span class="spinner" />
                  {t('main.btn_processing')}
                </>
              ) : (
                t('main.btn_start')
              )}
            </button>
          </div>
        </div>
      </div>
      <ConsoleArea
        lines={state.lines}
        progress={state.progress}
        ffmpegReady={state.ffmpegReady}
        appVersion={appVersion}
        onOpenFolder={actions.showFolder}
      />
    </main>
  );
}
