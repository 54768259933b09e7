// The rules for adding a search folder. Paths are compared as plain texts:
// no canonicalisation, no case folding, whole components only.

import { tildePath } from './format';

export type AddOutcome = { refusal: string } | { roots: string[] };

export const wholeDiskText = 'Choose a more specific folder than the whole disk.';

/** The path without its trailing slashes; "/" when nothing is left. */
export function stripTrailingSlashes(path: string): string {
  const stripped = path.replace(/\/+$/, '');
  return stripped === '' ? '/' : stripped;
}

/** "/" or a drive root such as "C:" or "C:\". */
export function isWholeDisk(path: string): boolean {
  return path === '/' || /^[A-Za-z]:\\?$/.test(path);
}

/**
 * True when path equals root or lies inside it. A listed root is read
 * without its trailing slashes, so a hand-edited "/home/me/" (or "/")
 * still covers the folders below it; an empty text covers nothing.
 */
export function isWithin(path: string, root: string): boolean {
  if (root === '') return false;
  const base = stripTrailingSlashes(root);
  if (path === base) return true;
  return path.startsWith(base === '/' ? '/' : base + '/');
}

/**
 * Adds a picked folder to the list: either the refusal to show, or the new
 * list (roots inside the picked folder give way to it, which comes last).
 */
export function addRoot(roots: readonly string[], picked: string, home: string): AddOutcome {
  const folder = stripTrailingSlashes(picked);
  if (isWholeDisk(folder)) return { refusal: wholeDiskText };
  if (roots.some((root) => isWithin(folder, root))) {
    return { refusal: `${tildePath(folder, home)} is already included.` };
  }
  return { roots: [...roots.filter((root) => !isWithin(root, folder)), folder] };
}
