import { describe, expect, it } from 'vitest';
import { countNoun, formatBytes, relativeAge, tildePath, visibleText } from './format';

describe('formatBytes', () => {
  it.each([
    [0, '0 B'],
    [999, '999 B'],
    [1000, '1.0 KB'],
    [1499, '1.5 KB'],
    [99_999, '100.0 KB'],
    [100_000, '100 KB'],
    [999_499, '999 KB'],
    [1_000_000, '1.0 MB'],
    [7_900_000_000, '7.9 GB'],
    [1.5e15, '1500 TB']
  ])('%d bytes as %s', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });
});

describe('relativeAge', () => {
  const now = 1_800_000_000;
  const day = 86_400;
  it.each([
    [0, 'Just now'],
    [3599, 'Just now'],
    [3600, 'Today'],
    [86_399, 'Today'],
    [day, 'Yesterday'],
    [2 * day - 1, 'Yesterday'],
    [13 * day, '13 days ago'],
    [14 * day, '2 weeks ago'],
    [59 * day, '8 weeks ago'],
    [60 * day, '2 months ago'],
    [729 * day, '24 months ago'],
    [730 * day, '2 years ago'],
    [-5000, 'Just now']
  ])('an age of %d s reads %s', (age, text) => {
    expect(relativeAge(now - age, now)).toBe(text);
  });

  it('reads Unknown without a time', () => {
    expect(relativeAge(null, now)).toBe('Unknown');
  });
});

describe('tildePath', () => {
  it.each([
    ['/Users/me', '~'],
    ['/Users/me/code', '~/code'],
    ['/Users/meg/x', '/Users/meg/x'],
    ['/Users', '/Users'],
    ['/opt/Users/me', '/opt/Users/me']
  ])('%s with home /Users/me gives %s', (path, text) => {
    expect(tildePath(path, '/Users/me')).toBe(text);
  });
});

describe('countNoun', () => {
  const english = new Intl.NumberFormat().resolvedOptions().locale.startsWith('en');
  it.each([
    [1, 'item', undefined, '1 item'],
    [0, 'item', undefined, '0 items'],
    [2, 'simulator', undefined, '2 simulators'],
    [3, 'entry', 'entries', '3 entries'],
    [1, 'entry', 'entries', '1 entry']
  ])('%d %s', (count, word, plural, text) => {
    expect(countNoun(count, word, plural)).toBe(text);
  });

  it.runIf(english)('groups thousands in an English locale', () => {
    expect(countNoun(1234, 'folder')).toBe('1,234 folders');
  });
});

describe('visibleText', () => {
  it.each([
    ['plain names unchanged', '~/code/app/node_modules', '~/code/app/node_modules'],
    ['right-to-left text unchanged', 'مشروع/node_modules', 'مشروع/node_modules'],
    ['an override written out', '~/code/\u202eseludom_edon/live', '~/code/⟨U+202E⟩seludom_edon/live'],
    ['isolates and marks', 'a\u2066b\u2069c\u200fd\u061c', 'a⟨U+2066⟩b⟨U+2069⟩c⟨U+200F⟩d⟨U+061C⟩'],
    ['replacement character kept', 'caf\ufffd', 'caf\ufffd']
  ])('%s', (_label, text, shown) => {
    expect(visibleText(text)).toBe(shown);
  });
});
