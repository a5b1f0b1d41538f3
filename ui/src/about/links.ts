// Where the About dialog's two links lead. Both open outside the window, through the shell.

/** The product's web site. */
export const WEBSITE_URL = 'https://framora.app/';

/** A new mail to the support address. */
export const SUPPORT_MAIL = 'mailto:support@framora.app';
