// The console area: the progress line, the log box with its bar and numbered lines, and the
// footer with the FFmpeg state, the engine and the version.

import { useLayoutEffect, useRef } from 'preact/hooks';

import { useText } from '../i18n';
import { progressPercent, progressRatio, type ProgressSnapshot } from '../workspace/progress';
import { lineNumber, lineTone, type ConsoleLine } from './lines';
import style from './style.module.css';

export interface ConsoleAreaProps {
  lines: ConsoleLine[];
  progress: ProgressSnapshot | null;
  ffmpegReady: boolean;
  /** Null until the program has said its version. */
  appVersion: string | null;
  onOpenFolder(path: string): void;
}

export function ConsoleArea({
  lines,
  progress,
  ffmpegReady,
  appVersion,
  onOpenFolder,
}: ConsoleAreaProps) {
  const t = useText();
  const list = useRef<HTMLDivElement>(null);

  // Whenever the list changes, its last line comes into view.
  useLayoutEffect(() => {
    const box = list.current;
    if (box) box.scrollTop = box.scrollHeight;
  }, [lines]);

  return (
    <section class={style.area}>
      <div class={style.header}>
        <span class={style.heading}>{t('main.console')}</span>
        {progress && (
          <span class={style.progress} data-testid="progress-line">
            {progress.status === 'saving'
              ? t('log.saving')
              : `${t('main.progress')}: ${progressPercent(progress)}%`}
            {` | ${progress.current_frame}/${progress.total_frames} ${t('main.frames')}`}
          </span>
        )}
      </div>
      <div class={`${style.box} glass`}>
        {progress && (
          <div class={style.track}>
            <div
              class={style.bar}
              data-testid="progress-bar"
              style={{ transform: `scaleX(${progressRatio(progress)})` }}
            />
          </div>
        )}
        <div class={style.lines} ref={list} data-testid="console">
          {lines.length === 0 ? (
            <div class={style.ready}>{t('log.ready')}</div>
          ) : (
            lines.map((line, index) => (
              <div key={index} class={`${style.line} ${style[lineTone(line.text)]}`}>
                <span class={style.number}>{lineNumber(index)}</span>
                {line.folder === undefined ? (
                  <span data-selectable>{line.text}</span>
                ) : (
                  <button
                    type="button"
                    class={style.folderLink}
                    onClick={() => onOpenFolder(line.folder!)}
                  >
                    {line.text}
                  </button>
                )}
              </div>
            ))
          )}
        </div>
      </div>
      <div class={style.footer}>
        <span class={style.engine}>
          {!ffmpegReady && <span class={style.ffmpegError}>FFMPEG Error</span>}
          {t('main.engine')}
        </span>
        {appVersion !== null && (
          <span class={style.version}>
            v<span id="version">{appVersion}</span>
          </span>
        )}
      </div>
    </section>
  );
}
