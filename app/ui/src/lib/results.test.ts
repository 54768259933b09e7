import { describe, expect, it } from 'vitest';
import {
  barPercent,
  filterItems,
  groupRows,
  lastComponent,
  needle,
  parentPath,
  sortItems
} from './results';
import { isSuggested } from './suggest';
import type { Item } from './types';

function item(fields: Partial<Item> & { id: string }): Item {
  return {
    group: 'projects',
    kind: 'node_modules',
    title: fields.id,
    subtitle: 'Node.js dependencies',
    path: `/home/me/code/${fields.id}/node_modules`,
    bytes: 1_000_000,
    files: 10,
    lastUsed: 0,
    safety: 'rebuild',
    restore: 'Run npm install (or yarn / pnpm install).',
    notes: [],
    inUse: false,
    orphaned: false,
    action: { type: 'remove', paths: [] },
    ...fields
  };
}

const ids = (items: readonly Item[]) => items.map((one) => one.id);

describe('isSuggested', () => {
  const now = 1_000_000_000.5;
  const day = 86_400;
  it.each([
    ['exactly at the threshold', { lastUsed: now - 30 * day }, true],
    ['one second short of it', { lastUsed: now - 30 * day + 1 }, false],
    ['a fractional now just past it', { lastUsed: Math.floor(now) - 30 * day }, true],
    ['unused for a year', { lastUsed: now - 365 * day }, true],
    ['null last use', { lastUsed: null }, false],
    ['orphaned and used today', { orphaned: true, lastUsed: now }, true],
    ['orphaned with null last use', { orphaned: true, lastUsed: null }, true],
    ['marked review, old', { safety: 'review', lastUsed: 0 }, false],
    ['marked review and orphaned', { safety: 'review', orphaned: true }, false],
    ['in use, old', { inUse: true, lastUsed: 0 }, false],
    ['in use and orphaned', { inUse: true, orphaned: true }, false]
  ] as const)('%s → %s', (_name, fields, expected) => {
    expect(isSuggested(item({ id: 'a', ...fields }), 30, now)).toBe(expected);
  });

  it('uses the threshold it is given, also one that is no option', () => {
    const one = item({ id: 'a', lastUsed: now - 14 * day });
    expect([7, 14, 30].map((days) => isSuggested(one, days, now))).toEqual([true, true, false]);
  });
});

describe('filter', () => {
  const items = [
    item({ id: 'web', title: 'checkout-web', subtitle: 'Next.js build cache', kind: 'next' }),
    item({ id: 'blog', title: 'Blog', path: '/home/me/Code/blog/node_modules' }),
    item({ id: 'pip', title: 'pip cache', subtitle: 'pip cache', kind: 'pip', path: '/home/me/.cache/pip' })
  ];

  it.each([
    ['', ['web', 'blog', 'pip']],
    ['   \t ', ['web', 'blog', 'pip']],
    ['  BLOG ', ['blog']],
    ['code/blog', ['blog']],
    // The end of the title and the start of the subtitle, joined by one space.
    ['web next', ['web']],
    ['cache pip', ['pip']],
    ['cache /home/me/.cache', ['pip']],
    // The kind takes part too, after the path.
    ['node_modules node_modules', ['blog']],
    ['web  next', []],
    ['nothing like this', []]
  ])('%j matches %j', (filter, expected) => {
    expect(ids(filterItems(items, filter))).toEqual(expected);
  });

  it('trims and lowers the needle only at its ends', () => {
    expect(needle('  Foo Bar\n')).toBe('foo bar');
  });

  it('returns a copy, never the scan list itself', () => {
    expect(filterItems(items, '')).not.toBe(items);
  });
});

describe('sort', () => {
  const items = [
    item({ id: 'a', title: 'Zebra', bytes: 5, lastUsed: 300 }),
    item({ id: 'b', title: 'apple', bytes: 9, lastUsed: null }),
    item({ id: 'c', title: 'banana', bytes: 5, lastUsed: 100 }),
    item({ id: 'd', title: 'Apple', bytes: 9, lastUsed: 0 }),
    item({ id: 'e', title: 'éclair', bytes: 1, lastUsed: 50 })
  ];

  it.each([
    // Equal sizes (b, d and a, c) keep their scan order.
    ['size', ['b', 'd', 'a', 'c', 'e']],
    // null counts as 0: b and d tie and come first, in scan order.
    ['lastUsed', ['b', 'd', 'e', 'c', 'a']],
    // Locale collation: case and accents do not push capitals or é to one end.
    ['name', ['b', 'd', 'c', 'e', 'a']]
  ] as const)('%s', (key, expected) => {
    expect(ids(sortItems(items, key))).toEqual(expected);
  });

  it('leaves the given list unchanged', () => {
    const before = ids(items);
    sortItems(items, 'size');
    expect(ids(items)).toEqual(before);
  });
});

describe('groupRows', () => {
  it('keeps the fixed group order and the list order inside each group, leaving out empty groups', () => {
    const list = [
      item({ id: 'sim', group: 'devices' }),
      item({ id: 'p2' }),
      item({ id: 'p1' }),
      item({ id: 'sim2', group: 'devices' })
    ];
    expect(groupRows(list).map((group) => [group.name, group.rows.map((row) => row.key)])).toEqual([
      ['Projects', ['p2', 'p1']],
      ['Simulators & emulators', ['sim', 'sim2']]
    ]);
  });

  it('gives a repeated id its own key', () => {
    const keys = groupRows([item({ id: 'x' }), item({ id: 'x' }), item({ id: 'x' })])[0]?.rows.map(
      (row) => row.key
    );
    expect(keys).toEqual(['x', 'x\u00001', 'x\u00002']);
    expect(new Set(keys).size).toBe(3);
  });

  it('has no group for an empty list', () => {
    expect(groupRows([])).toEqual([]);
  });
});

describe('row helpers', () => {
  it.each([
    ['/home/me/code/web/node_modules', 'node_modules', '/home/me/code/web'],
    ['/node_modules', 'node_modules', ''],
    ['relative', 'relative', 'relative']
  ])('%s splits into %j and %j', (path, last, parent) => {
    expect([lastComponent(path), parentPath(path)]).toEqual([last, parent]);
  });

  it.each([
    [100, 100, 100],
    [50, 100, 50],
    // Under a fiftieth of the largest still shows 2 %.
    [1, 100, 2],
    [0, 0, 2],
    [0, 100, 2]
  ])('bar of %d bytes with largest %d is %d %%', (bytes, largest, expected) => {
    expect(barPercent(bytes, largest)).toBe(expected);
  });
});
