import { describe, expect, it } from 'vitest';
import { drawnSpans, heldRow, listSpans, pieces, rowAt, rowTop, viewSpan, type Heights } from './rowWindow';

const plain: Heights = { row: 50, open: null, openHeight: 50 };
// Row 3 shows its details: 200 px instead of 50.
const opened: Heights = { row: 50, open: 3, openHeight: 200 };

describe('drawnSpans', () => {
  it.each([
    ['a short list whole', 5, { start: 0, end: 30 }, null, [[0, 5]]],
    ['the view, the first and the last row', 2000, { start: 40, end: 70 }, null, [[0, 1], [40, 70], [1999, 2000]]],
    ['the focused row with a neighbour each side', 2000, { start: 0, end: 30 }, 1000,
      [[0, 30], [999, 1002], [1999, 2000]]],
    ['the focus beside the view, merged with it', 2000, { start: 0, end: 30 }, 30, [[0, 32], [1999, 2000]]],
    ['the focus on the last row', 2000, { start: 0, end: 30 }, 1999, [[0, 30], [1998, 2000]]],
    ['a view past the end, clamped', 100, { start: 96, end: 140 }, null, [[0, 1], [96, 100]]],
    ['a view before the start, clamped', 100, { start: -24, end: 8 }, null, [[0, 8], [99, 100]]],
    ['nothing of an empty list', 0, { start: 0, end: 30 }, null, []]
  ] as const)('%s', (_name, count, view, focus, expected) => {
    expect(drawnSpans(count, view, focus).map(({ start, end }) => [start, end])).toEqual(expected);
  });
});

describe('heldRow', () => {
  it.each([
    ['the focused row where it stands now', 7, 200, 399, 7],
    ['the row that took the place of a focused row taken out', undefined, 200, 399, 200],
    ['the new last row when the last row was taken out', undefined, 399, 399, 398],
    ['nothing when no row had focus', undefined, null, 399, null],
    ['nothing of a list emptied', undefined, 0, 0, null]
  ] as const)('%s', (_name, index, place, count, expected) => {
    expect(heldRow(index, place, count)).toBe(expected);
  });
});

describe('listSpans', () => {
  it.each([
    ['a short list in the view, whole', 12, { start: 8, end: 32 }, null, [[0, 12]]],
    ['a short list whose first row the reach just takes in, whole', 12, { start: -40, end: -19 }, null, [[0, 12]]],
    ['a short list just past the reach, its first and last rows', 12, { start: -40, end: -20 }, null,
      [[0, 1], [11, 12]]],
    ['a short list the view has passed by less than the reach, whole', 12, { start: 31, end: 60 }, null, [[0, 12]]],
    ['a short list far from the view, with the focused row and its neighbours', 12, { start: 400, end: 424 }, 5,
      [[0, 1], [4, 7], [11, 12]]],
    ['a short list not yet measured, its first and last rows', 12, null, null, [[0, 1], [11, 12]]],
    ['a long list, as drawnSpans', 41, { start: 8, end: 16 }, null, [[0, 1], [8, 16], [40, 41]]]
  ] as const)('%s', (_name, count, view, focus, expected) => {
    expect(listSpans(count, view, focus, 40, 20).map(({ start, end }) => [start, end])).toEqual(expected);
  });
});

describe('row positions', () => {
  it.each([
    [plain, 0, 0],
    [plain, 10, 500],
    [opened, 3, 150],
    [opened, 4, 350],
    [opened, 10, 650]
  ] as const)('row top %#', (heights, index, top) => {
    expect(rowTop(index, heights)).toBe(top);
  });

  it.each([
    [plain, 0, 0],
    [plain, 49.9, 0],
    [plain, 50, 1],
    [opened, 149, 2],
    [opened, 150, 3],
    [opened, 349, 3],
    [opened, 350, 4],
    [opened, 650, 10]
  ] as const)('row at %#', (heights, y, index) => {
    expect(rowAt(y, heights)).toBe(index);
  });
});

describe('viewSpan', () => {
  it('covers the visible rows and the margin, in whole steps', () => {
    // Rows 20 to 31 are visible; 4 more each side, rounded out to steps of 8.
    expect(viewSpan(1000, 1600, plain, 4, 8)).toEqual({ start: 16, end: 40 });
  });

  it('stays the same while the list scrolls within a step', () => {
    const spans = [1000, 1040, 1080, 1120].map((top) => viewSpan(top, top + 600, plain, 4, 8));
    expect(new Set(spans.map((span) => `${span.start}-${span.end}`)).size).toBe(1);
  });
});

describe('pieces', () => {
  it('puts gaps as high as the rows they stand for between the drawn rows', () => {
    const list = pieces(drawnSpans(20, { start: 8, end: 10 }, null), opened);
    expect(list.map((piece) => ('gap' in piece ? piece.height : piece.index))).toEqual([
      0,
      // rows 1 to 7, row 3 with its details
      6 * 50 + 200,
      8,
      9,
      // rows 10 to 18
      9 * 50,
      19
    ]);
    // Four drawn rows of 50 px and the gaps make the whole list's height.
    const gaps = list.reduce((sum, piece) => sum + ('gap' in piece ? piece.height : 0), 0);
    expect(gaps + 4 * 50).toBe(rowTop(20, opened));
  });

  it('keys each gap by the row it starts at', () => {
    const gaps = pieces(drawnSpans(100, { start: 40, end: 50 }, null), plain).filter((piece) => 'gap' in piece);
    expect(gaps.map((piece) => piece.gap)).toEqual(['\u0000gap 1', '\u0000gap 50']);
  });
});
