// In-page helpers of the two page benchmarks (page_chromium_bench.mjs and
// page_window_bench.py), put into the page before each measurement. The
// benchmarks give the input itself as a user would (mouse, keyboard); this
// script only starts and stops the clock and brings the list into a state.
(() => {
  const frame = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
  const root = () => document.querySelector('[data-scroll-root]');
  // The items' checkboxes, not the groups' select-all.
  const itemBoxes = 'input[aria-label^="Select "]:not([aria-label^="Select all in "])';
  let pending = Promise.resolve(NaN);

  window.__bench = {
    /** A quiet page first, so that work left by the last step stays out of the next figure. */
    async quiet() {
      await new Promise((done) => setTimeout(done, 100));
      await frame();
    },

    /**
     * Starts the clock at the next event of `type` (capture phase, before the
     * page's own handlers) and stops it after the next frame, or after the
     * frame that follows the first one showing `until` (a selector).
     */
    arm(type, until) {
      pending = new Promise((done) => {
        const on = async () => {
          window.removeEventListener(type, on, true);
          const start = performance.now();
          await Promise.resolve();
          if (until) {
            while (!document.querySelector(until)) {
              await new Promise((next) => requestAnimationFrame(next));
            }
          }
          await frame();
          done(performance.now() - start);
        };
        window.addEventListener(type, on, true);
      });
    },

    /** The armed figure, once its frame has been drawn. */
    result() {
      return pending;
    },

    /** Scrolls the results down a view at a time to the end, then back to the top. */
    async scrollThrough() {
      const view = root();
      let still = 0;
      while (still < 3) {
        const before = view.scrollHeight;
        view.scrollTop += view.clientHeight;
        await frame();
        await frame();
        const atEnd = view.scrollTop + view.clientHeight >= view.scrollHeight - 1;
        still = atEnd && view.scrollHeight === before ? still + 1 : 0;
      }
      view.scrollTop = 0;
      await frame();
    },

    /**
     * How many Tab presses at least still lie between the focused control and
     * the control named `name`, counting the focusable controls now in the
     * document (a list that adds rows as they come near has more).
     */
    stopsBefore(name) {
      const focusable = [...document.querySelectorAll('button, input, select, [tabindex]')].filter(
        (e) => !e.disabled && e.tabIndex >= 0 && e.getClientRects().length > 0
      );
      const target = window.__bench.find(name);
      return focusable.indexOf(target) - focusable.indexOf(document.activeElement);
    },

    /** Item rows in the document, of every group. */
    rows() {
      return document.querySelectorAll(itemBoxes).length;
    },

    /** The focused control's accessible name (its label, else its text). */
    focusName() {
      const e = document.activeElement;
      if (!e || e === document.body) return 'BODY';
      return (e.getAttribute('aria-label') || e.textContent || '').replace(/\s+/g, ' ').trim();
    },

    /** Focuses a control: a checkbox by its label, else a button or select by its text. */
    focus(name) {
      const target = window.__bench.find(name);
      target?.focus();
      return target !== null;
    },

    find(name) {
      const labelled = [...document.querySelectorAll('[aria-label]')].find(
        (e) => e.getAttribute('aria-label') === name
      );
      if (labelled) return labelled;
      return [...document.querySelectorAll('button')].find((b) => b.textContent.replace(/\s+/g, ' ').trim() === name) ?? null;
    },

    /** The first item row's name button in view (its details toggle). */
    nameButtonInView() {
      const view = root().getBoundingClientRect();
      return [...document.querySelectorAll('li button[aria-expanded]')].find((b) => {
        const box = b.getBoundingClientRect();
        return box.top > view.top + 120 && box.bottom < view.bottom - 20;
      });
    },

    /** The first item checkbox in view, of any group (after tabbing, the last group is in view). */
    checkboxInView() {
      const view = root().getBoundingClientRect();
      return [...document.querySelectorAll(itemBoxes)].find((b) => {
        const box = b.getBoundingClientRect();
        return box.top > view.top + 120 && box.bottom < view.bottom - 20;
      });
    },

    /** Whether every project is selected (the select-all checkbox is checked). */
    allSelected() {
      return document.querySelector('input[aria-label="Select all in Projects"]').checked;
    },

    setSort(key) {
      // The sort select is the one offering the key.
      const select = [...document.querySelectorAll('select')].find((s) => [...s.options].some((o) => o.value === key));
      select.value = key;
      select.dispatchEvent(new Event('change', { bubbles: true }));
    },

    setFilter(text) {
      const field = document.querySelector('input[aria-label="Filter items"]');
      field.value = text;
      field.dispatchEvent(new Event('input', { bubbles: true }));
    }
  };
})();
