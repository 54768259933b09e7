// What the clean-up dialog shows: the breakdown of the chosen items and the
// texts of its summary, as pure functions of the items and the reply.

import { countNoun, formatBytes } from './format';
import { sumBytes } from './results';
import type { CleanProgress, CleanResult, Item, Safety } from './types';

const safetyOrder: readonly Safety[] = ['safe', 'rebuild', 'review'];

export interface SafetyEntry {
  safety: Safety;
  items: Item[];
  bytes: number;
}

export interface HintGroup {
  restore: string;
  count: number;
}

/** The dialog's fixed view of the chosen items, made once when it opens. */
export interface Breakdown {
  items: Item[];
  total: number;
  /** One entry per safety that has items, in the order safe, rebuild, review. */
  entries: SafetyEntry[];
  reviewCount: number;
  deviceItems: Item[];
  hints: HintGroup[];
}

/** One group per distinct restore text, in the order the texts first occur. */
export function hintGroups(items: readonly Item[]): HintGroup[] {
  const groups = new Map<string, HintGroup>();
  for (const item of items) {
    const group = groups.get(item.restore);
    if (group) group.count += 1;
    else groups.set(item.restore, { restore: item.restore, count: 1 });
  }
  return [...groups.values()];
}

export const shownHintGroups = 5;

/** The line under the listed hint groups, or null when all are listed. */
export function moreKindsText(groupCount: number): string | null {
  const more = groupCount - shownHintGroups;
  if (more <= 0) return null;
  // The count stays a plain number; the noun is singular for one.
  return `…and ${more} more ${more === 1 ? 'kind' : 'kinds'}`;
}

export function breakdown(input: readonly Item[]): Breakdown {
  const items = [...input];
  const entries = safetyOrder
    .map((safety) => {
      const list = items.filter((item) => item.safety === safety);
      return { safety, items: list, bytes: sumBytes(list) };
    })
    .filter((entry) => entry.items.length > 0);
  const rebuild = entries.find((entry) => entry.safety === 'rebuild')?.items ?? [];
  return {
    items,
    total: sumBytes(items),
    entries,
    reviewCount: items.filter((item) => item.safety === 'review').length,
    deviceItems: items.filter((item) => item.action.type !== 'remove'),
    hints: hintGroups(rebuild)
  };
}

/** The simulator note in three parts; the middle one is shown as code. */
export function simulatorNote(count: number, trashWord: string): [string, string, string] {
  const lead = count === 1 ? '1 simulator item is' : `${count} simulator items are`;
  return [
    `${lead} deleted permanently with Xcode's `,
    'simctl',
    `; simulators can't go to the ${trashWord}.`
  ];
}

export function reviewConfirmText(reviewCount: number): string {
  const them = reviewCount === 1 ? 'it' : 'them';
  return `I've checked the ${countNoun(reviewCount, 'item')} marked Review and want to remove ${them}.`;
}

/** The bar's fill in per cent; empty before the first message. */
export function progressPercent(progress: CleanProgress | null): number {
  if (progress === null) return 0;
  return Math.min(100, (progress.done / Math.max(1, progress.total)) * 100);
}

/** "{n} of {total}: {current}", or null for a message without a current item. */
export function progressLine(progress: CleanProgress): string | null {
  if (progress.current === '') return null;
  const n = Math.min(progress.done + 1, progress.total);
  return `${n} of ${progress.total}: ${progress.current}`;
}

export function failedCount(result: CleanResult): number {
  return result.outcomes.filter((outcome) => !outcome.ok).length;
}

export function summaryHeading(result: CleanResult, trashWord: string): string {
  const freed = formatBytes(result.freed);
  const trashed = formatBytes(result.trashed);
  if (result.freed > 0 && result.trashed > 0) {
    return `Freed ${freed} and moved ${trashed} to the ${trashWord}`;
  }
  if (result.trashed > 0) return `Moved ${trashed} to the ${trashWord}`;
  if (result.outcomes.some((outcome) => outcome.ok)) return `Freed ${freed}`;
  return 'Nothing was removed';
}

export function summaryLine(result: CleanResult, trashWord: string): string {
  const removed = result.outcomes.filter((outcome) => outcome.ok).length;
  const failed = failedCount(result);
  let line = `${countNoun(removed, 'item')} removed`;
  if (failed > 0) line += `, ${failed} couldn't be`;
  if (result.cancelled) line += ' (stopped early)';
  line += '. ';
  if (result.trashed > 0) line += `Empty the ${trashWord} to get the space back.`;
  // Without the last sentence the ". " would end in a space.
  return line.trimEnd();
}
