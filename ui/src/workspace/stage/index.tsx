// The stage: the drop zone while idle (or until a run's first event), the live preview of the
// latest key frame during a run, and the tab bar under it.

import { useEffect, useMemo, useRef, useState } from 'preact/hooks';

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

/** How long a picture that failed to load waits for the next event before it is asked again. */
const RETRY_AFTER_MS = 250;

/**
 * The address of the picture the preview shows: the newest key frame's picture once it has
 * loaded, until then the last one that did, and null before any has.
 *
 * An event names a key frame's picture as soon as the frame is found, while its writer may
 * still be encoding it: the address then fails until the picture is renamed into place. So a
 * picture is loaded off screen and shown only once decoded (never a broken image), and one that
 * failed is asked again with a new suffix at the next event, or after RETRY_AFTER_MS when no
 * event comes. Events between key frames leave a load under way alone, and a newer picture
 * never gives way to an older one that finishes later, so a fast run still shows pictures.
 */
function usePreviewPicture(path: string | null | undefined, progress: ProgressSnapshot) {
  const [shown, setShown] = useState<string | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const [retries, setRetries] = useState(0);
  const lastSuffix = useRef(0);
  const requested = useRef(0);
  const shownOrder = useRef(0);
  const mounted = useRef(true);
  useEffect(() => () => void (mounted.current = false), []);

  // The time suffix also loads a picture again when a later run writes the same path.
  const wanted = useMemo(() => {
    if (!path) return null;
    lastSuffix.current = Math.max(Date.now(), lastSuffix.current + 1);
    return `${pictureUrl(path)}?t=${lastSuffix.current}`;
  }, [path, retries]);

  useEffect(() => {
    if (!wanted) return;
    const order = ++requested.current;
    const image = new Image();
    image.src = wanted;
    image.decode().then(
      () => {
        if (!mounted.current || order < shownOrder.current) return;
        shownOrder.current = order;
        setShown(wanted);
      },
      () => mounted.current && setFailed(wanted),
    );
  }, [wanted]);

  const retry = failed !== null && failed === wanted;
  useEffect(() => {
    if (!retry) return;
    const timer = setTimeout(() => setRetries((n) => n + 1), RETRY_AFTER_MS);
    return () => clearTimeout(timer);
  }, [retry]);
  useEffect(() => {
    if (retry) setRetries((n) => n + 1);
  }, [progress]);

  return shown;
}

function LivePreview({ video, progress }: { video: VideoInfo | null; progress: ProgressSnapshot }) {
  const t = useText();
  const name = video?.name ?? progress.video_name;
  const picture = usePreviewPicture(progress.current_frame_path, progress);
  return (
    <div class={`${style.preview} glass`} data-testid="preview">
      <div class={style.picture}>
        {picture ? (
          <img src={picture} alt="Current frame" />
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
