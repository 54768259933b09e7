import { describe, expect, it } from 'vitest';
import {
  breakdown,
  hintGroups,
  moreKindsText,
  progressLine,
  progressPercent,
  reviewConfirmText,
  simulatorNote,
  summaryHeading,
  summaryLine
} from './clean';
import type { Action, CleanOutcome, CleanResult, Item, Safety } from './types';

function item(id: string, safety: Safety, bytes: number, extra: Partial<Item> = {}): Item {
  const action: Action = { type: 'remove', paths: [`/p/${id}`] };
  return {
    id,
    group: 'projects',
    kind: 'node_modules',
    title: id,
    subtitle: '',
    path: `/p/${id}`,
    bytes,
    files: 1,
    lastUsed: null,
    safety,
    restore: 'npm install',
    notes: [],
    inUse: false,
    orphaned: false,
    action,
    ...extra
  };
}

function outcome(ok: boolean, bytes: number, trashed = false): CleanOutcome {
  return { id: 'x', title: 'x', ok, bytes, trashed, error: ok ? null : 'failed' };
}

function result(outcomes: CleanOutcome[], freed: number, trashed: number, cancelled = false): CleanResult {
  const failed = outcomes.filter((o) => !o.ok).length;
  return { outcomes, freed, trashed, failed, cancelled };
}

describe('breakdown', () => {
  it('groups by safety in the order safe, rebuild, review with counts and byte totals', () => {
    const input = [
      item('r1', 'review', 5),
      item('s1', 'safe', 1),
      item('b1', 'rebuild', 10),
      item('s2', 'safe', 2)
    ];
    const view = breakdown(input);
    expect(view.total).toBe(18);
    expect(view.entries.map((e) => [e.safety, e.items.map((i) => i.id), e.bytes])).toEqual([
      ['safe', ['s1', 's2'], 3],
      ['rebuild', ['b1'], 10],
      ['review', ['r1'], 5]
    ]);
    expect(view.reviewCount).toBe(1);
  });

  it('leaves out safeties without items and is a copy of its input', () => {
    const input = [item('s1', 'safe', 1)];
    const view = breakdown(input);
    input.push(item('r1', 'review', 1));
    expect(view.entries.map((e) => e.safety)).toEqual(['safe']);
    expect(view.items).toHaveLength(1);
    expect(view.reviewCount).toBe(0);
  });

  it('counts simulators and runtimes as device items, emulators not', () => {
    const view = breakdown([
      item('sim:A', 'review', 0, { action: { type: 'simulator', udid: 'A' } }),
      item('runtime:B', 'review', 0, { action: { type: 'runtime', id: 'B' } }),
      item('avd', 'review', 0)
    ]);
    expect(view.deviceItems.map((i) => i.id)).toEqual(['sim:A', 'runtime:B']);
  });

  it('takes its hint groups from rebuild items only', () => {
    const view = breakdown([
      item('s', 'safe', 1, { restore: 'safe text' }),
      item('b', 'rebuild', 1, { restore: 'pod install' })
    ]);
    expect(view.hints).toEqual([{ restore: 'pod install', count: 1 }]);
  });
});

describe('hint groups', () => {
  it('keeps the order of first occurrence and counts each text', () => {
    const texts = ['a', 'b', 'a', 'c', 'b', 'a'];
    const groups = hintGroups(texts.map((t, i) => item(`i${i}`, 'rebuild', 1, { restore: t })));
    expect(groups).toEqual([
      { restore: 'a', count: 3 },
      { restore: 'b', count: 2 },
      { restore: 'c', count: 1 }
    ]);
  });

  it.each([
    [0, null],
    [5, null],
    [6, '…and 1 more kind'],
    [7, '…and 2 more kinds'],
    [1200, '…and 1195 more kinds']
  ])('%i groups: %s', (groups, text) => {
    expect(moreKindsText(groups)).toBe(text);
  });

  it('seven restore texts give seven groups: five shown and "…and 2 more kinds"', () => {
    const items = [1, 2, 3, 4, 5, 6, 7].map((n) => item(`b${n}`, 'rebuild', 1, { restore: `t${n}` }));
    const groups = breakdown(items).hints;
    expect(groups.slice(0, 5).map((g) => g.restore)).toEqual(['t1', 't2', 't3', 't4', 't5']);
    expect(moreKindsText(groups.length)).toBe('…and 2 more kinds');
  });
});

describe('confirm texts', () => {
  it.each([
    [1, 'Trash', "1 simulator item is deleted permanently with Xcode's simctl; simulators can't go to the Trash."],
    [2, 'trash', "2 simulator items are deleted permanently with Xcode's simctl; simulators can't go to the trash."],
    [1500, 'Trash', "1500 simulator items are deleted permanently with Xcode's simctl; simulators can't go to the Trash."]
  ])('simulator note for %i (%s)', (count, trash, text) => {
    const [lead, code, tail] = simulatorNote(count, trash);
    expect(code).toBe('simctl');
    expect(lead + code + tail).toBe(text);
  });

  it.each([
    [1, "I've checked the 1 item marked Review and want to remove it."],
    [3, "I've checked the 3 items marked Review and want to remove them."]
  ])('review confirmation for %i', (count, text) => {
    expect(reviewConfirmText(count)).toBe(text);
  });
});

describe('progress', () => {
  it.each([
    [null, 0],
    [{ done: 0, total: 3, current: 'a' }, 0],
    [{ done: 1, total: 4, current: 'a' }, 25],
    [{ done: 0, total: 0, current: '' }, 0],
    [{ done: 3, total: 3, current: '' }, 100]
  ])('%o fills %d per cent', (progress, percent) => {
    expect(progressPercent(progress)).toBe(percent);
  });

  it.each([
    [{ done: 0, total: 3, current: 'node_modules' }, '1 of 3: node_modules'],
    [{ done: 2, total: 3, current: 'DerivedData' }, '3 of 3: DerivedData'],
    [{ done: 3, total: 3, current: 'late' }, '3 of 3: late'],
    [{ done: 3, total: 3, current: '' }, null]
  ])('%o reads %s', (progress, line) => {
    expect(progressLine(progress)).toBe(line);
  });
});

describe('summary', () => {
  const gb = 1_000_000_000;
  it.each([
    ['freed and trashed', result([outcome(true, gb), outcome(true, 2 * gb, true)], gb, 2 * gb), 'Trash', 'Freed 1.0 GB and moved 2.0 GB to the Trash'],
    ['trashed only', result([outcome(true, 2 * gb, true)], 0, 2 * gb), 'trash', 'Moved 2.0 GB to the trash'],
    ['freed only', result([outcome(true, gb)], gb, 0), 'Trash', 'Freed 1.0 GB'],
    ['removed but empty', result([outcome(true, 0)], 0, 0), 'Trash', 'Freed 0 B'],
    ['nothing', result([outcome(false, gb)], 0, 0), 'Trash', 'Nothing was removed'],
    ['no outcomes', result([], 0, 0, true), 'Trash', 'Nothing was removed']
  ])('heading when %s', (_name, reply, trash, heading) => {
    expect(summaryHeading(reply, trash)).toBe(heading);
  });

  it.each([
    ['all freed', result([outcome(true, 1), outcome(true, 1)], 2, 0), 'Trash', '2 items removed.'],
    ['trashed', result([outcome(true, 1, true)], 0, 1), 'Trash', '1 item removed. Empty the Trash to get the space back.'],
    ['trashed on Linux', result([outcome(true, 1, true)], 0, 1), 'trash', '1 item removed. Empty the trash to get the space back.'],
    ['some failed', result([outcome(true, 1), outcome(false, 1), outcome(false, 1)], 1, 0), 'Trash', "1 item removed, 2 couldn't be."],
    ['stopped', result([outcome(true, 1)], 1, 0, true), 'Trash', '1 item removed (stopped early).'],
    ['all failed', result([outcome(false, 1), outcome(false, 1)], 0, 0), 'Trash', "0 items removed, 2 couldn't be."],
    [
      'everything at once',
      result([outcome(true, 1, true), outcome(false, 1)], 0, 1, true),
      'Trash',
      "1 item removed, 1 couldn't be (stopped early). Empty the Trash to get the space back."
    ]
  ])('line when %s', (_name, reply, trash, line) => {
    expect(summaryLine(reply, trash)).toBe(line);
  });
});
