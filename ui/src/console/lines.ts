// Console lines: how a message is stamped when added, numbered when shown, and coloured.

/** One line of the console, in the order added; the console is never trimmed. */
export interface ConsoleLine {
  /** "[" time of day "] " message, as stored. */
  text: string;
  /** A folder the line names that a click opens, for the line that reports a run's output. */
  folder?: string;
}

/**
 * A message stamped with the local time of day, written as the web view writes it for the
 * user's locale.
 * @example stampLine('📹 clip (640x360)', new Date()) // { text: '[10:32:05 AM] 📹 clip (640x360)' }
 */
export function stampLine(message: string, at: Date, folder?: string): ConsoleLine {
  const text = `[${at.toLocaleTimeString()}] ${message}`;
  return folder === undefined ? { text } : { text, folder };
}

/**
 * The number shown before the line at `index` (0-based): 1-based, at least two digits.
 * @example lineNumber(0) // '[01]'
 */
export function lineNumber(index: number): string {
  return `[${String(index + 1).padStart(2, '0')}]`;
}

export type LineTone = 'success' | 'error' | 'plain';

/**
 * Success lines carry "✅", error lines "❌"; every other line is plain.
 * @example lineTone('[1:00:00 PM] ❌ Interrupted: …') // 'error'
 */
export function lineTone(text: string): LineTone {
  if (text.includes('✅')) return 'success';
  if (text.includes('❌')) return 'error';
  return 'plain';
}
