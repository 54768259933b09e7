// Formatting shared by every view.

/** A rejection as the text the page shows. */
export function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  return 'Something went wrong.';
}

const units = ['KB', 'MB', 'GB', 'TB'] as const;

/** Decimal units, 1 KB = 1,000 bytes; TB is the largest. */
export function formatBytes(bytes: number): string {
  if (bytes < 1000) return `${bytes} B`;
  let value = bytes / 1000;
  let unit = 0;
  while (value >= 1000 && unit < units.length - 1) {
    value /= 1000;
    unit += 1;
  }
  // The test against 100 comes before rounding: 99,999 B is "100.0 KB".
  const text = value >= 100 ? Math.round(value).toString() : value.toFixed(1);
  return `${text} ${units[unit]}`;
}

const day = 86_400;

export function relativeAge(time: number | null, now: number): string {
  if (time === null) return 'Unknown';
  const age = Math.max(0, now - time);
  const days = Math.floor(age / day);
  if (age < 3600) return 'Just now';
  if (days === 0) return 'Today';
  if (days === 1) return 'Yesterday';
  if (days < 14) return `${days} days ago`;
  if (days < 60) return `${Math.floor(days / 7)} weeks ago`;
  if (days < 730) return `${Math.floor(days / 30)} months ago`;
  return `${Math.floor(days / 365)} years ago`;
}

const dateFormat = new Intl.DateTimeFormat(undefined, { dateStyle: 'medium', timeStyle: 'short' });

export function absoluteDate(time: number | null): string {
  if (time === null) return 'Unknown';
  return dateFormat.format(new Date(time * 1000));
}

/** The home folder as "~"; it must end at a separator. */
export function tildePath(path: string, home: string): string {
  if (home === '') return path;
  if (path === home) return '~';
  if (path.startsWith(home + '/')) return '~' + path.slice(home.length);
  return path;
}

const numberFormat = new Intl.NumberFormat();

/** How texts name the trash: "Trash" on macOS, "trash" elsewhere. */
export function trashWord(isMac: boolean): string {
  return isMac ? 'Trash' : 'trash';
}

export function countNoun(count: number, word: string, plural = `${word}s`): string {
  return `${numberFormat.format(count)} ${count === 1 ? word : plural}`;
}

// Direction controls (embeddings, overrides, isolates, marks) would let a
// folder name show another name than the one it has, e.g. "evil" reversed
// into "live": they are written out as their code points instead.
const directionControls = /[\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;

export function visibleText(text: string): string {
  return text.replace(
    directionControls,
    (c) => `⟨U+${c.codePointAt(0)!.toString(16).toUpperCase().padStart(4, '0')}⟩`
  );
}
