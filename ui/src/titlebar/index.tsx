// The HeaderBar: the window's own title bar. Its empty space moves the window (the desktop
// program's page script acts on data-drag-region); its buttons open About, switch language and
// colour scheme, and minimise or close the window.

import { appWindow } from '../bridge';
import logoUrl from '../assets/logo.svg';
import { useText } from '../i18n';
import { CrossIcon, GlobeIcon, MinusIcon, MoonIcon, SunIcon } from './icons';
import style from './style.module.css';

export interface HeaderBarProps {
  dark: boolean;
  onOpenAbout(): void;
  onToggleLanguage(): void;
  onToggleTheme(): void;
}

// Window calls that fail are not reported: there is nothing the user could do about them.
const ignore = () => {};

export function HeaderBar({ dark, onOpenAbout, onToggleLanguage, onToggleTheme }: HeaderBarProps) {
  const t = useText();
  return (
    <header class={style.bar} data-drag-region>
      <div class={style.brand}>
        <img class={style.logo} src={logoUrl} alt="Logo" draggable={false} />
        <div class={style.titles}>
          <span class={style.name}>{t('app.name')}</span>
          <span class={style.slogan}>{t('app.slogan')}</span>
        </div>
      </div>
      <div class={style.tools}>
        <button type="button" class={style.about} onClick={onOpenAbout}>
          <span class={style.pulse} aria-hidden="true" />
          {t('about.open')}
        </button>
        <span class={style.divider} />
        <button
          type="button"
          class={style.icon}
          title="Change Language"
          aria-label="Change Language"
          onClick={onToggleLanguage}
        >
          <GlobeIcon />
        </button>
        <button
          type="button"
          class={`${style.icon} ${dark ? style.sun : style.moon}`}
          title="Toggle Theme"
          aria-label="Toggle Theme"
          onClick={onToggleTheme}
        >
          {dark ? <SunIcon /> : <MoonIcon />}
        </button>
        <span class={style.divider} />
        <button
          type="button"
          id="minimize"
          class={style.icon}
          aria-label="Minimize"
          onClick={() => appWindow.minimize().catch(ignore)}
        >
          <MinusIcon />
        </button>
        <button
          type="button"
          id="close"
          class={`${style.icon} ${style.close}`}
          aria-label="Close"
          onClick={() => appWindow.close().catch(ignore)}
        >
          <CrossIcon />
        </button>
      </div>
    </header>
  );
}
