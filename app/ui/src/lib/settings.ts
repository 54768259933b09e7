// Texts of the settings dialog that come from stored values.

import { tildePath } from './format';

/** The suggestion thresholds offered, in days, with their labels. */
export const thresholdOptions: readonly { days: number; label: string }[] = [
  { days: 7, label: '7+ days' },
  { days: 30, label: '30+ days' },
  { days: 90, label: '3+ months' },
  { days: 180, label: '6+ months' },
  { days: 365, label: '1+ year' }
];

/** How a hidden item's id reads: simulators by their identifier, folders as paths. */
export function ignoredLabel(id: string, home: string): string {
  if (id.startsWith('sim:')) return `Simulator ${id.slice('sim:'.length)}`;
  if (id.startsWith('runtime:')) return `Simulator runtime ${id.slice('runtime:'.length)}`;
  return tildePath(id, home);
}
