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
 * A row's place in its list, from 0: the place it announces when the list
 * draws only some of its rows, else its place among the drawn ones.
 */
function placeOf(row: Element, rows: Element[]): number {
  const told = Number(row.getAttribute('aria-posinset'));
  return Number.isInteger(told) && told >= 1 ? told - 1 : rows.indexOf(row);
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
  // Where the row stood in its list: a list keyed by position makes new
  // elements for the rows after it, and a list drawn in part draws other
  // rows around it, so the neighbour is found again by place.
  const places: { list: Element; place: number; level: FocusLevel }[] = [];
  for (const level of levels) {
    const row = active?.closest(level.row);
    const list = row?.parentElement;
    if (row && list) places.push({ list, place: placeOf(row, rowsOf(list, level)), level });
  }
  if (places.length === 0) return () => {};
  return () => {
    if (!focusLost()) return;
    for (const { list, place, level } of places) {
      if (!list.isConnected) continue;
      const rows = rowsOf(list, level);
      const at = (wanted: number) => rows.find((row) => placeOf(row, rows) === wanted);
      // The row that took its place, else the one before it.
      for (const row of [at(place), at(place - 1), rows.at(-1)]) {
        if (tryFocus(row?.querySelector(level.main))) return;
      }
    }
    for (const fallback of fallbacks) {
      if (tryFocus(fallback())) return;
    }
  };
}

// Focus that falls out of a view: each view names one control, its home,
// that takes focus when the control holding it disappears, disables itself
// or goes inert (a view replaced by the next, a button that turns into
// "Stopping…", a dismissed notice). The next Tab then starts in the view,
// not at the top of the page.

const homes: HTMLElement[] = [];

function unusable(element: Element): boolean {
  return !element.isConnected || element.matches(':disabled') || element.closest('[inert]') !== null;
}

function focusable(element: Element | undefined): element is HTMLElement {
  return element instanceof HTMLElement && !unusable(element);
}

/**
 * Marks its element as its view's home for focus; the newest home on the
 * page wins, so a view that replaces another takes over at once.
 */
export function viewHome(element: HTMLElement): () => void {
  homes.push(element);
  return () => {
    const index = homes.indexOf(element);
    if (index !== -1) homes.splice(index, 1);
  };
}

/** Focuses the current view's home; says whether it took focus. */
export function focusViewHome(): boolean {
  const home = homes.findLast((element) => focusable(element));
  if (!home) return false;
  home.focus();
  return document.activeElement === home;
}

/**
 * Watches the page below `root` and hands focus to the view's home when the
 * focused control has gone while it held focus. Focus stays where it is
 * when the user had moved it away from that control before it went (a click
 * on empty space, then a list that stops drawing the control), and inside
 * an open dialog, which places focus itself.
 */
export function watchFocus(root: HTMLElement): () => void {
  // The control holding focus, kept while it is taken out, disabled or made
  // inert with focus in it; none once the user has moved focus off it.
  let last: Element | null = null;
  let pending: ReturnType<typeof setTimeout> | undefined;
  const fell = (): boolean => {
    if (last === null || !unusable(last)) return false;
    const active = document.activeElement;
    return active === null || active === document.body || active === last || unusable(active);
  };
  const check = () => {
    pending = undefined;
    if (fell() && document.querySelector('dialog[open]') === null) focusViewHome();
  };
  const onfocusin = (event: FocusEvent) => {
    if (event.target instanceof Element) last = event.target;
  };
  // A browser may report the loss while it takes the control out, so the
  // control is judged once that is over: still usable, it was left.
  const onfocusout = (event: FocusEvent) => {
    const left = event.target;
    queueMicrotask(() => {
      if (last === left && left instanceof Element && !unusable(left) && document.activeElement !== left) {
        last = null;
      }
    });
  };
  // Checked after the change is on the page and after the handlers that
  // place focus themselves (a hidden row's neighbour) have run.
  const observer = new MutationObserver(() => {
    if (pending !== undefined || !fell()) return;
    pending = setTimeout(check, 0);
  });
  observer.observe(root, {
    subtree: true,
    childList: true,
    attributes: true,
    attributeFilter: ['disabled', 'inert']
  });
  document.addEventListener('focusin', onfocusin);
  document.addEventListener('focusout', onfocusout);
  return () => {
    observer.disconnect();
    clearTimeout(pending);
    document.removeEventListener('focusin', onfocusin);
    document.removeEventListener('focusout', onfocusout);
  };
}
