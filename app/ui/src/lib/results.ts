// What the results view lists: the filter, the three sort orders and the
// groups, as pure functions of the scan's items.

import type { Group, Item, Safety } from './types';
import type { SortKey } from './page.svelte';

export interface GroupInfo {
  id: Group;
  name: string;
  hint: string;
}

export const groups: readonly GroupInfo[] = [
  { id: 'projects', name: 'Projects', hint: 'Dependency and build folders inside your projects' },
  { id: 'caches', name: 'Caches', hint: 'Package manager, build tool and Xcode caches' },
  {
    id: 'devices',
    name: 'Simulators & emulators',
    hint: 'iOS simulators, simulator runtimes and Android emulators'
  }
];

export const safetyBadges: Readonly<Record<Safety, { label: string; tooltip: string }>> = {
  safe: { label: 'Safe', tooltip: 'Re-downloaded or recreated automatically when needed.' },
  rebuild: { label: 'Rebuild', tooltip: 'Comes back when you run install or build again.' },
  review: { label: 'Review', tooltip: "May contain things you can't get back. Never pre-selected." }
};

export const thresholdOptions: readonly { days: number; label: string }[] = [
  { days: 7, label: '7+ days' },
  { days: 30, label: '30+ days' },
  { days: 90, label: '3+ months' },
  { days: 180, label: '6+ months' },
  { days: 365, label: '1+ year' }
];

export const sortOptions: readonly { key: SortKey; label: string }[] = [
  { key: 'size', label: 'Largest first' },
  { key: 'lastUsed', label: 'Least recently used' },
  { key: 'name', label: 'Name' }
];

export function needle(filter: string): string {
  return filter.trim().toLowerCase();
}

// Items never change once scanned, so each one's text is made once, not
// again for all of them at every keystroke.
const searchTexts = new WeakMap<Item, string>();

/** The text a filter is matched against. */
export function searchText(item: Item): string {
  let text = searchTexts.get(item);
  if (text === undefined) {
    text = `${item.title} ${item.subtitle} ${item.path} ${item.kind}`.toLowerCase();
    searchTexts.set(item, text);
  }
  return text;
}

export function filterItems(items: readonly Item[], filter: string): Item[] {
  const text = needle(filter);
  if (text === '') return items.slice();
  return items.filter((item) => searchText(item).includes(text));
}

const collator = new Intl.Collator();

const comparators: Record<SortKey, (a: Item, b: Item) => number> = {
  size: (a, b) => b.bytes - a.bytes,
  // A null last use counts as 0, so never-used items come first.
  lastUsed: (a, b) => (a.lastUsed ?? 0) - (b.lastUsed ?? 0),
  name: (a, b) => collator.compare(a.title, b.title)
};

/** A new list in the given order; equal items keep their order (sort is stable). */
export function sortItems(items: readonly Item[], key: SortKey): Item[] {
  return items.slice().sort(comparators[key]);
}

export interface Row {
  item: Item;
  /** The id, made unique when a hand-edited scan repeats one (keyed lists refuse duplicates). */
  key: string;
}

export interface GroupRows extends GroupInfo {
  rows: Row[];
}

/** The groups in their fixed order, each with its items in list order; empty groups left out. */
export function groupRows(items: readonly Item[]): GroupRows[] {
  const seen = new Map<string, number>();
  const byGroup = new Map<Group, Row[]>(groups.map((group) => [group.id, []]));
  for (const item of items) {
    const count = seen.get(item.id) ?? 0;
    seen.set(item.id, count + 1);
    const key = count === 0 ? item.id : `${item.id}\u0000${count}`;
    byGroup.get(item.group)?.push({ item, key });
  }
  return groups
    .map((group) => ({ ...group, rows: byGroup.get(group.id) ?? [] }))
    .filter((group) => group.rows.length > 0);
}

/** The text after the last "/" (a project's folder name). */
export function lastComponent(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

/** The text before the last "/" (the project folder); a path without one is kept whole. */
export function parentPath(path: string): string {
  const at = path.lastIndexOf('/');
  return at < 0 ? path : path.slice(0, at);
}

/** The size bar's width in per cent: at least 2 so that small items still show. */
export function barPercent(bytes: number, largest: number): number {
  return Math.max(2, (bytes / Math.max(1, largest)) * 100);
}

export function sumBytes(items: Iterable<Item>): number {
  let total = 0;
  for (const item of items) total += item.bytes;
  return total;
}
