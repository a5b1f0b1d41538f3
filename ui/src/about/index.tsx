// The AboutDialog layer: the product's name and version, the update control beside the
// version with its line below, and the two links, on a backdrop over the whole page. It stays
// mounted while hidden, so the update control is as the user left it when it opens again,
// a running download included.

import { useMemo, useReducer, useRef } from 'preact/hooks';

import { openUrl } from '../bridge';
import logoUrl from '../assets/logo.svg';
import { useText, type TextKey, type Translate } from '../i18n';
import { CrossIcon } from '../titlebar/icons';
import { updateActions, type UpdateActions } from './actions';
import { SUPPORT_MAIL, WEBSITE_URL } from './links';
import { initialUpdate, updateReducer, type UpdateControl, type UpdateMessage } from './update';
import style from './style.module.css';

export interface AboutDialogProps {
  open: boolean;
  /** Null until the program has said its version. */
  appVersion: string | null;
  onClose(): void;
}

const open = (url: string) => openUrl(url).catch((error) => console.error(error));

export function AboutDialog({ open: shown, appVersion, onClose }: AboutDialogProps) {
  const t = useText();
  const [control, dispatch] = useReducer(updateReducer, initialUpdate);
  // The steps read the state of the latest render when they start, not of the first one.
  const latest = useRef(control);
  latest.current = control;
  const actions = useMemo(() => updateActions({ dispatch, control: () => latest.current }), []);
  return (
    <div class={style.backdrop} hidden={!shown}>
      <div class={`${style.card} glass`} role="dialog" aria-modal="true" aria-label={t('app.name')}>
        <button type="button" class={style.close} aria-label="Close" onClick={onClose}>
          <CrossIcon />
        </button>
        <div class={style.tile}>
          <img src={logoUrl} alt="Logo" draggable={false} />
        </div>
        <h1 class={style.name}>{t('app.name')}</h1>
        <div class={style.versionRow}>
          <span class={style.version}>
            {t('about.version')}
            {appVersion !== null && ` v${appVersion}`}
          </span>
          <UpdatePill control={control} actions={actions} />
        </div>
        {control.message && (
          <p class={style.message} data-testid="update-message">
            {messageText(t, control.message)}
          </p>
        )}
        <div class={style.links}>
          <button type="button" class={style.website} onClick={() => open(WEBSITE_URL)}>
            {t('about.website')}
          </button>
          <span class={style.separator}>|</span>
          <button type="button" class={style.support} onClick={() => open(SUPPORT_MAIL)}>
            {t('about.support')}
          </button>
        </div>
      </div>
    </div>
  );
}

function messageText(t: Translate, message: UpdateMessage): string {
  return message.key === 'about.update_found'
    ? `${t('about.update_found')} v${message.version}`
    : t(message.key);
}

// The control beside the version: a chip that only shows while a check or a download runs,
// otherwise a pill to press.
function UpdatePill({ control, actions }: { control: UpdateControl; actions: UpdateActions }) {
  const t = useText();
  // For automation: which state the control shows.
  const marks = { 'data-testid': 'update-control', 'data-state': control.state };
  switch (control.state) {
    case 'checking':
      return (
        <span class={`${style.pill} ${style.grey}`} role="status" {...marks}>
          <span class={`spinner ${style.spinner}`} aria-hidden="true" />
          ...
        </span>
      );
    case 'downloading':
      return (
        <span class={`${style.pill} ${style.blue}`} role="status" {...marks}>
          {control.percent}%
        </span>
      );
  }
  const pills: Record<typeof control.state, { label: TextKey; colour: string; press(): void }> = {
    idle: { label: 'about.check_update', colour: style.grey, press: actions.check },
    available: {
      label: 'about.download_now',
      colour: style.purple,
      press: actions.downloadAndInstall,
    },
    ready: { label: 'about.restart_now', colour: style.emerald, press: actions.restart },
  };
  const { label, colour, press } = pills[control.state];
  return (
    <button type="button" class={`${style.pill} ${colour}`} onClick={press} {...marks}>
      {t(label)}
    </button>
  );
}
