// When a control removes its own row (an item hidden, an entry shown again),
// focus would fall to the page body and a keyboard user start over from the
// top. The row's place is noted before the change; afterwards the row that
// took it, or the nearest control still on the page, takes focus.

/** Where to look: elements matching `row` around the focused control, and in each the control matching `main`. */
export interface FocusLevel {
  row: string;
  main: string;
}

/** A row marked `data-focus-row` and its control marked `data-focus-main`. */
export const rowLevel: FocusLevel = { row: '[data-focus-row]', main: '[data-focus-main]' };

type Fallback = () => Element | null | undefined;

function focusLost(): boolean {
  const active = document.activeElement;
  return active === null || active === document.body || !active.isConnected;
}

function tryFocus(element: Element | null | undefined): boolean {
  if (!(element instanceof HTMLElement) || !element.isConnected) return false;
  element.focus();
  return document.activeElement === element;
}

function rowsOf(list: Element, level: FocusLevel): Element[] {
  return [...list.children].filter((child) => child.matches(level.row));
}

/**
 * Call before a change that may remove the focused control's row; call the
 * function it returns once the change is on the page. When focus has fallen
 * out by then, it goes to the nearest row of the first level that has one
 * left (a level's rows hold the ones before it, e.g. groups of items), else
 * to the first fallback still on the page. Focus that stayed is left alone.
 */
export function keepFocusNear(levels: FocusLevel[], ...fallbacks: Fallback[]): () => void {
  const active = document.activeElement;
  // Where the row stood among its like siblings: a list keyed by position
  // makes new elements for the rows after it, so they are found again by place.
  const places: { list: Element; index: number; level: FocusLevel }[] = [];
  for (const level of levels) {
    const row = active?.closest(level.row);
    const list = row?.parentElement;
    if (row && list) places.push({ list, index: rowsOf(list, level).indexOf(row), level });
  }
  if (places.length === 0) return () => {};
  return () => {
    if (!focusLost()) return;
    for (const { list, index, level } of places) {
      if (!list.isConnected) continue;
      const rows = rowsOf(list, level);
      // The row that took its place, else the one before it.
      for (const row of [rows[index], rows[index - 1], rows.at(-1)]) {
        if (tryFocus(row?.querySelector(level.main))) return;
      }
    }
    for (const fallback of fallbacks) {
      if (tryFocus(fallback())) return;
    }
  };
}
