// The stage: the drop zone while idle (or until a run's first event), the live preview of the
// latest key frame during a run, and the tab bar under it.

import { useMemo } from 'preact/hooks';

import type { VideoInfo } from '../../bridge';
import { pictureUrl } from '../../bridge';
import { fileName } from '../../formats';
import { useText } from '../../i18n';
import {
  NO_CLOCK,
  formatClock,
  formatFps,
  formatTimestamp,
  type ProgressSnapshot,
} from '../progress';
import style from './style.module.css';

export interface StageProps {
  videoPath: string;
  video: VideoInfo | null;
  isProcessing: boolean;
  progress: ProgressSnapshot | null;
  onPick(): void;
}

export function Stage(props: StageProps) {
  const { isProcessing, progress } = props;
  return isProcessing && progress ? (
    <LivePreview video={props.video} progress={progress} />
  ) : (
    <DropZone {...props} />
  );
}

function DropZone({ videoPath, video, isProcessing, onPick }: StageProps) {
  const t = useText();
  const chosen = videoPath !== '';
  const classes = [style.card, 'glass', chosen ? style.chosen : style.empty];
  if (isProcessing) classes.push(style.inert);
  return (
    <div
      class={classes.join(' ')}
      role="button"
      tabIndex={isProcessing ? -1 : 0}
      aria-disabled={isProcessing}
      data-testid="dropzone"
      onClick={isProcessing ? undefined : onPick}
      onKeyDown={(event) => {
        if (!isProcessing && (event.key === 'Enter' || event.key === ' ')) {
          event.preventDefault();
          onPick();
        }
      }}
    >
      {chosen ? (
        <>
          <div class={style.reel}>🎞️</div>
          <div class={style.videoName}>{video?.name ?? fileName(videoPath)}</div>
          <div class={style.hint}>{t('main.change_file')}</div>
          {video && (
            <div class={style.chips}>
              <span class={style.chip}>
                📐 {video.width}x{video.height}
              </span>
              <span class={style.chip}>🎞️ {formatFps(video.fps)} FPS</span>
              <span class={style.chip}>⏱️ {formatClock(video.duration)}</span>
            </div>
          )}
        </>
      ) : (
        <>
          <div class={style.badge}>＋</div>
          <div class={style.title}>{t('main.dropzone_title')}</div>
          <div class={style.hint}>{t('main.dropzone_sub')}</div>
        </>
      )}
    </div>
  );
}

function LivePreview({ video, progress }: { video: VideoInfo | null; progress: ProgressSnapshot }) {
  const t = useText();
  const name = video?.name ?? progress.video_name;
  const path = progress.current_frame_path;
  // The time suffix loads a picture again when a later run writes the same path. It changes
  // with the path only: the events that come between two key frames (many a second on a fast
  // run) must not restart a load that is still under way, or no picture ever shows.
  const loadedAt = useMemo(() => Date.now(), [path]);
  return (
    <div class={`${style.preview} glass`} data-testid="preview">
      <div class={style.picture}>
        {path ? (
          <img src={`${pictureUrl(path)}?t=${loadedAt}`} alt="Current frame" />
        ) : (
          <div class={style.waiting}>
            <span class="spinner" />
            {t('log.engine_init')}
          </div>
        )}
      </div>
      <div class={style.strip}>
        <span class={style.stripName} title={name}>
          {name}
        </span>
      </div>
      <div class={`${style.strip} ${style.facts}`}>
        {video && (
          <>
            <span>
              📐 {video.width}×{video.height}
            </span>
            <span>🎞️ {formatFps(video.fps)} FPS</span>
          </>
        )}
        <span>⏱️ {video ? formatClock(video.duration) : NO_CLOCK}</span>
        <span>
          🖼️ {t('log.extracted')}{' '}
          <b class={style.accent}>
            {progress.scene_count} {t('main.frames')}
          </b>
        </span>
        <span class={style.now}>
          ⏱️ {t('log.current_frame')} {formatTimestamp(progress.current_timestamp)}
        </span>
      </div>
    </div>
  );
}

/** Two tabs: scene detection, the only view there is, and a disabled one still in the works. */
export function TabBar() {
  const t = useText();
  return (
    <div class={style.tabs} role="tablist">
      <button
        type="button"
        role="tab"
        aria-selected="true"
        class={`${style.tab} ${style.selected}`}
      >
        {t('main.tab_ai')}
      </button>
      <button type="button" role="tab" aria-selected="false" class={style.tab} disabled>
        {t('main.tab_seq')}
      </button>
    </div>
  );
}
