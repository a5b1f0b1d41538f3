// The AboutDialog layer: the product's name and version and its two links, on a backdrop over
// the whole page. It stays mounted while hidden, so whatever state it holds (the update
// control, which sits beside the version) is as the user left it when it opens again.

import { openUrl } from '../bridge';
import logoUrl from '../assets/logo.svg';
import { useText } from '../i18n';
import { CrossIcon } from '../titlebar/icons';
import { SUPPORT_MAIL, WEBSITE_URL } from './links';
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
        </div>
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
