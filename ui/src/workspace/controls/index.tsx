// The control panel: three sliders and the format buttons, each under a label that shows its
// help tip while the pointer is over it. All of them are inert while a run is in progress.

import type { ComponentChildren } from 'preact';

import { IMAGE_FORMATS, showsRecommended, type ImageFormat } from '../../formats';
import { useText, type TextKey } from '../../i18n';
import {
  MIN_SCENE_FRAMES,
  SCALE_FACTOR,
  SCENE_THRESHOLD,
  formatSliderValue,
  snapToRange,
  type SliderRange,
} from '../../limits';
import type { Setting } from '../state';
import style from './style.module.css';

export interface ControlPanelProps {
  sceneThreshold: number;
  minSceneFrames: number;
  scaleFactor: number;
  imageFormat: ImageFormat;
  disabled: boolean;
  onSetting(setting: Setting, value: number): void;
  onFormat(format: ImageFormat): void;
}

export function ControlPanel(props: ControlPanelProps) {
  const t = useText();
  const { disabled, onSetting } = props;
  const scale = props.scaleFactor;
  return (
    <section class={style.panel}>
      <h2 class="section-title">{t('main.panel_title')}</h2>
      <div class={`${style.card} glass`}>
        <Slider
          label="main.threshold"
          tips={['main.threshold_tip1', 'main.threshold_tip2']}
          range={SCENE_THRESHOLD}
          value={props.sceneThreshold}
          shown={formatSliderValue(props.sceneThreshold)}
          disabled={disabled}
          onChange={(value) => onSetting('sceneThreshold', value)}
        />
        <Slider
          label="main.min_frames"
          tips={['main.min_frames_tip1', 'main.min_frames_tip2']}
          range={MIN_SCENE_FRAMES}
          value={props.minSceneFrames}
          shown={String(props.minSceneFrames)}
          disabled={disabled}
          onChange={(value) => onSetting('minSceneFrames', value)}
        />
        <Slider
          label="main.upscale"
          tips={['main.upscale_tip1', 'main.upscale_tip2']}
          note="main.upscale_tip3"
          range={SCALE_FACTOR}
          value={scale}
          shown={`${scale}x ${t(scale === 1 ? 'main.upscale_1x' : 'main.upscale_ai')}`}
          valueClass={style.upscaled}
          disabled={disabled}
          onChange={(value) => onSetting('scaleFactor', value)}
        />
        <FormatPicker selected={props.imageFormat} disabled={disabled} onFormat={props.onFormat} />
      </div>
    </section>
  );
}

interface SliderProps {
  label: TextKey;
  tips: TextKey[];
  note?: TextKey;
  range: SliderRange;
  value: number;
  shown: string;
  valueClass?: string | undefined;
  disabled: boolean;
  onChange(value: number): void;
}

function Slider({
  label,
  tips,
  note,
  range,
  value,
  shown,
  valueClass,
  disabled,
  onChange,
}: SliderProps) {
  const t = useText();
  return (
    <div class={style.control}>
      <ControlHead label={label} tips={tips} note={note}>
        <span class={`${style.value} ${valueClass ?? ''}`}>{shown}</span>
      </ControlHead>
      <input
        type="range"
        aria-label={t(label)}
        min={range.min}
        max={range.max}
        step={range.step}
        value={value}
        disabled={disabled}
        onInput={(event) => onChange(snapToRange(Number(event.currentTarget.value), range))}
      />
    </div>
  );
}

function FormatPicker(props: {
  selected: ImageFormat;
  disabled: boolean;
  onFormat(format: ImageFormat): void;
}) {
  const t = useText();
  return (
    <div class={style.control}>
      <ControlHead
        label="main.format"
        tips={IMAGE_FORMATS.map((format) => `main.format_${format}_desc` as const)}
      />
      <div class={style.formats}>
        {IMAGE_FORMATS.map((format) => (
          <button
            type="button"
            key={format}
            class={`${style.format} ${format === props.selected ? style.active : ''}`}
            aria-pressed={format === props.selected}
            disabled={props.disabled}
            onClick={() => props.onFormat(format)}
          >
            {t(`main.format_${format}`)}
            {showsRecommended(format, props.selected) && (
              <span class={style.recommended}>{t('main.format_recommended')}</span>
            )}
          </button>
        ))}
      </div>
    </div>
  );
}

// A control's label with its HelpTip, and whatever stands at its right.
function ControlHead(props: {
  label: TextKey;
  tips: TextKey[];
  note?: TextKey | undefined;
  children?: ComponentChildren;
}) {
  const t = useText();
  return (
    <div class={style.head}>
      <span class={style.label}>
        {t(props.label)}
        <span class={style.tip} role="tooltip">
          <b>{t(props.label)}</b>
          {props.tips.map((key) => (
            <span key={key}>• {t(key)}</span>
          ))}
          {props.note && <span class={style.note}>{t(props.note)}</span>}
        </span>
      </span>
      {props.children}
    </div>
  );
}
