// The results with two thousand items: a rescan lists them, the filter and
// the selection reach all of them, and the clean-up takes every selected
// one. Their speed is measured in bench/ (page_chromium_bench.mjs).

import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { home, item, linux, linuxItems, scanOf } from './fixtures';
import { button, eventually, openPage, resultsShown, selectionIs, selectionLine, snap, summary } from './harness';

const manyItems = () => [
  ...linuxItems(),
  ...Array.from({ length: 2_000 }, (_, i) =>
    item({ group: 'projects', kind: 'node_modules', title: `project-${i}`, subtitle: 'Node.js dependencies',
      path: `${home}/code/p${i}/node_modules`, gb: 0.05 + (i % 50) / 100, ageDays: i % 400, safety: 'rebuild',
      restore: 'Run npm install (or yarn / pnpm install).' })
  )
];

describe('two thousand items', () => {
  it('lists a rescan of them, filters them to one and back, and cleans up every project selected', async () => {
    const page = await openPage({
      bridge: linux({ scan: scanOf(linuxItems()), nextItems: manyItems() }),
      ready: resultsShown
    });
    await button(page, 'Rescan').click();
    await eventually(async () => expect((await summary(page).innerText()).replace(/\s+/g, ' ')).toContain('2,005 items'));

    const filter = page.getByRole('searchbox', { name: 'Filter items' });
    const itemBoxes = page.getByRole('checkbox', { name: /^Select (?!all in )/ });
    await filter.fill('project-1999');
    await eventually(async () => expect(await itemBoxes.count()).toBe(1));
    await filter.fill('');
    await page.getByRole('checkbox', { name: 'Select all in Caches' }).waitFor();
    await page.getByRole('button', { name: /^Projects 2,002 items$/ }).waitFor();

    await button(page, 'Clear selection').click();
    const selectAll = page.getByRole('checkbox', { name: 'Select all in Projects' });
    await selectAll.click();
    await selectAll.click();
    await selectionIs(page, 'Select items to clean up');
    await selectAll.click();
    await eventually(async () => expect(await selectionLine(page)).toMatch(/^2,002 items selected · /));

    await button(page, 'Clean up…').click();
    await page.getByRole('dialog', { name: 'Clean up 2,002 items?' }).waitFor();
  });
});

describe('two thousand rows by keyboard', () => {
  const projects = 2_011;

  /** Records every control focused from now on: its row's place and list size, else its name. */
  function recordFocus(page: Page): Promise<void> {
    return page.evaluate(() => {
      const seen: string[] = [];
      (window as unknown as { __visits: string[] }).__visits = seen;
      document.addEventListener('focusin', (event) => {
        const target = event.target as HTMLElement;
        const row = target.closest('[aria-posinset]');
        seen.push(row
          ? `${row.getAttribute('aria-posinset')}/${row.getAttribute('aria-setsize')}`
          : (target.getAttribute('aria-label') ?? target.textContent ?? '').replace(/\s+/g, ' ').trim());
      });
    });
  }

  const visits = (page: Page) =>
    page.evaluate(() => (window as unknown as { __visits: string[] }).__visits.splice(0));

  /** The row places visited, each once, in the order first visited. */
  const places = (list: string[]) => [...new Set(list.filter((entry) => /^\d+\/\d+$/.test(entry)))];

  const expectedPlaces = (order: 'up' | 'down') =>
    Array.from({ length: projects }, (_, n) => `${order === 'down' ? n + 1 : projects - n}/${projects}`);

  // Each way about 4,000 presses: up to 140 s on two cores shared with a dozen busy programs.
  const pressesLimit = 600_000;

  it('reaches every row by Shift+Tab in list order, each telling its place and the size', async () => {
    const page = await openPage({ query: '?many', ready: resultsShown });
    await page.getByRole('button', { name: /^Projects/ }).waitFor();
    expect(await page.getByRole('button', { name: /^Projects 2,011 items$/ }).count()).toBe(1);
    await recordFocus(page);

    // Backwards from the next group's select-all, through every row to the group's title,
    // with Shift held down as a user holds it.
    await page.getByRole('checkbox', { name: 'Select all in Caches' }).focus();
    await visits(page);
    await page.keyboard.down('Shift');
    for (let n = 0; n < 2 * projects + 1; n += 1) await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    const back = await visits(page);
    expect(places(back)).toEqual(expectedPlaces('up'));
    expect(back.at(-1)).toBe('Projects 2,011 items');
  }, pressesLimit);

  it('reaches every row by Tab in list order, each telling its place and the size', async () => {
    const page = await openPage({ query: '?many', ready: resultsShown });
    await recordFocus(page);

    // Forwards from the group's title, through every row to the next group's select-all.
    await page.getByRole('button', { name: /^Projects 2,011 items$/ }).focus();
    await visits(page);
    for (let n = 0; n < 2 * projects + 1; n += 1) await page.keyboard.press('Tab');
    const forth = await visits(page);
    expect(places(forth)).toEqual(expectedPlaces('down'));
    expect(forth.at(-1)).toBe('Select all in Caches');
  }, pressesLimit);

  it('keeps a row reached with Shift+Tab clear of the sticky controls bar', async () => {
    for (const viewport of [{ width: 720, height: 480 }, { width: 1040, height: 720 }]) {
      const page = await openPage({ query: '?many', viewport, ready: resultsShown });
      const filter = page.getByRole('searchbox', { name: 'Filter items' });
      const actionBar = await button(page, 'Clean up…').evaluate(
        (control) => control.parentElement?.getBoundingClientRect().top ?? 0
      );
      await page.getByRole('checkbox', { name: 'Select all in Caches' }).focus();
      for (let n = 0; n < 40; n += 1) {
        await page.keyboard.press('Shift+Tab');
        // The bar holds the filter field; the focus ring stands 4 px outside the control.
        const barBottom = await filter.evaluate((field) => field.parentElement?.getBoundingClientRect().bottom ?? 0);
        const ring = await page.evaluate(() => {
          const box = document.activeElement?.getBoundingClientRect();
          return { top: (box?.top ?? 0) - 4, bottom: (box?.bottom ?? 0) + 4 };
        });
        expect(ring.top, `press ${n + 1} at ${viewport.width} px`).toBeGreaterThanOrEqual(barBottom);
        expect(ring.bottom, `press ${n + 1} at ${viewport.width} px`).toBeLessThanOrEqual(actionBar);
        if (n === 0) await snap(page, `list-last-row-${viewport.width}`);
      }
      await snap(page, `list-shift-tab-${viewport.width}`);
      await page.close();
    }
  });
});
