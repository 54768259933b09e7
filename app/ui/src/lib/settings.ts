// Texts of the settings dialog that come from stored values.

import { tildePath } from './format';

/** How a hidden item's id reads: simulators by their identifier, folders as paths. */
export function ignoredLabel(id: string, home: string): string {
  if (id.startsWith('sim:')) return `Simulator ${id.slice('sim:'.length)}`;
  if (id.startsWith('runtime:')) return `Simulator runtime ${id.slice('runtime:'.length)}`;
  return tildePath(id, home);
}
