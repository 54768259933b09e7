// Which items the page proposes for removal.

import type { Item } from './types';

const day = 86_400;

/** Not in use, not marked review, and orphaned or unused for the threshold. */
export function isSuggested(item: Item, thresholdDays: number, now: number): boolean {
  if (item.inUse || item.safety === 'review') return false;
  if (item.orphaned) return true;
  return item.lastUsed !== null && now - item.lastUsed >= thresholdDays * day;
}

export function suggestedIds(items: readonly Item[], thresholdDays: number, now: number): string[] {
  return items.filter((item) => isSuggested(item, thresholdDays, now)).map((item) => item.id);
}
