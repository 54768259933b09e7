// Which rows of a list are drawn. A group draws the rows near the visible
// area (all of a short list near it), the focused row with its neighbours,
// and its first and last rows; stretches between them are gaps of the same
// height. So every action costs the same whatever the list's length, and
// Tab and Shift+Tab still find the next row in list order: the row beyond
// the focused one, or the first or last row when focus comes from outside
// the list.

/** Rows from `start` up to, not including, `end`. */
export interface Span {
  start: number;
  end: number;
}

/** Row heights: every row has `row`, except the one at `open` (its details shown), which has `openHeight`. */
export interface Heights {
  row: number;
  open: number | null;
  openHeight: number;
}

/** Where the row at `index` begins, from the top of the list. */
export function rowTop(index: number, heights: Heights): number {
  const { row, open, openHeight } = heights;
  return index * row + (open !== null && index > open ? openHeight - row : 0);
}

/** The row under the point `y` from the top of the list (not clamped to the list). */
export function rowAt(y: number, heights: Heights): number {
  const { row, open, openHeight } = heights;
  if (open !== null && y >= rowTop(open, heights)) {
    const below = y - rowTop(open, heights) - openHeight;
    return below < 0 ? open : open + 1 + Math.floor(below / row);
  }
  return Math.floor(y / row);
}

/**
 * The rows to draw out of `count`: the stretch `view`, the row at `focus`
 * with one row either side, and the first and last rows; sorted, merged and
 * within the list.
 */
export function drawnSpans(count: number, view: Span, focus: number | null): Span[] {
  const wanted: Span[] = [view, { start: 0, end: 1 }, { start: count - 1, end: count }];
  if (focus !== null) wanted.push({ start: focus - 1, end: focus + 2 });
  const clamped = wanted
    .map(({ start, end }) => ({ start: Math.max(0, start), end: Math.min(count, end) }))
    .filter(({ start, end }) => start < end)
    .sort((a, b) => a.start - b.start);
  const spans: Span[] = [];
  for (const span of clamped) {
    const last = spans.at(-1);
    if (last && span.start <= last.end) last.end = Math.max(last.end, span.end);
    else spans.push({ ...span });
  }
  return spans;
}

/**
 * The rows to draw of a list of `count` rows, as `drawnSpans`, except that a
 * list of at most `whole` rows is drawn whole while `view` comes within
 * `reach` rows of it, and only its first and last rows (and the focused
 * one's) while it has not been measured (`view` null).
 */
export function listSpans(count: number, view: Span | null, focus: number | null, whole: number, reach: number): Span[] {
  const none = { start: 0, end: 0 };
  if (count > whole) return drawnSpans(count, view ?? none, focus);
  const near = view !== null && view.start - reach < count && view.end + reach > 0;
  return drawnSpans(count, near ? { start: 0, end: count } : none, focus);
}

/**
 * The stretch of rows to draw for a visible area from `top` to `bottom`
 * (pixels from the top of the list), with `margin` rows more on each side,
 * rounded out to whole steps of `step` rows so that it changes only every
 * few rows of scrolling.
 */
export function viewSpan(top: number, bottom: number, heights: Heights, margin: number, step: number): Span {
  const start = Math.floor((rowAt(top, heights) - margin) / step) * step;
  const end = Math.ceil((rowAt(bottom, heights) + 1 + margin) / step) * step;
  return { start, end };
}

/** A drawn row (its place in the list) or a gap standing for the rows between two drawn stretches. */
export type Piece = { index: number } | { gap: string; height: number };

/** The drawn rows and the gaps between them, in list order. */
export function pieces(spans: Span[], heights: Heights): Piece[] {
  const list: Piece[] = [];
  let next = 0;
  for (const { start, end } of spans) {
    if (start > next) {
      list.push({ gap: `\u0000gap ${next}`, height: rowTop(start, heights) - rowTop(next, heights) });
    }
    for (let index = start; index < end; index += 1) list.push({ index });
    next = end;
  }
  return list;
}
