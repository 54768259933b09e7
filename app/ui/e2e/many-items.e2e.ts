// The results with two thousand items: the page must stay quick. These are
// measurements written to page-timings.json beside the screenshots, never
// timed assertions; the test checks only that each step did its work.

import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { ElementHandle, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { home, item, linux, linuxItems, scanOf } from './fixtures';
import { button, openPage, outputDir, resultsShown, selectionLine, snap, summary } from './harness';

const manyItems = () => [
  ...linuxItems(),
  ...Array.from({ length: 2_000 }, (_, i) =>
    item({ group: 'projects', kind: 'node_modules', title: `project-${i}`, subtitle: 'Node.js dependencies',
      path: `${home}/code/p${i}/node_modules`, gb: 0.05 + (i % 50) / 100, ageDays: i % 400, safety: 'rebuild',
      restore: 'Run npm install (or yarn / pnpm install).' })
  )
];

/**
 * Runs `act` on the element in the page and answers the milliseconds until
 * the frame after it was drawn.
 */
function timeInPage(page: Page, element: ElementHandle, act: 'click' | string): Promise<number> {
  return page.evaluate(
    ([target, action]) =>
      new Promise<number>((done) => {
        const start = performance.now();
        if (action === 'click') (target as HTMLElement).click();
        else {
          (target as HTMLInputElement).value = action as string;
          target.dispatchEvent(new Event('input', { bubbles: true }));
        }
        requestAnimationFrame(() => setTimeout(() => done(performance.now() - start), 0));
      }),
    [element, act] as const
  );
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? NaN;

describe('two thousand items', () => {
  it('renders, filters, selects and opens the clean-up quickly (measured)', async () => {
    const page = await openPage({
      bridge: linux({ scan: scanOf(linuxItems()), nextItems: manyItems() }),
      ready: resultsShown
    });
    const figures: Record<string, number> = {};

    // From the scan's reply to the rows on screen.
    const rescan = await button(page, 'Rescan').elementHandle();
    figures['replyToRowsMs'] = await page.evaluate(
      (target) =>
        new Promise<number>((done) => {
          (target as HTMLElement).click();
          const check = () => {
            const replied = window.__testBridge.repliedAt;
            if (replied !== undefined && document.body.textContent?.includes('2,005 items')) {
              requestAnimationFrame(() => setTimeout(() => done(performance.now() - replied), 0));
            } else requestAnimationFrame(check);
          };
          check();
        }),
      rescan
    );
    expect((await summary(page).innerText()).replace(/\s+/g, ' ')).toContain('2,005 items');

    const filter = await page.getByRole('textbox', { name: 'Filter items' })
      .or(page.getByRole('searchbox', { name: 'Filter items' })).elementHandle();
    if (!filter) throw new Error('no filter field');
    const keystrokes: number[] = [];
    for (let n = 0; n < 3; n += 1) {
      await timeInPage(page, filter, 'project-199');
      keystrokes.push(await timeInPage(page, filter, 'project-1999'));
    }
    figures['filterKeystrokeMs'] = median(keystrokes);
    expect(await page.getByRole('checkbox', { name: /^Select (?!all in )/ }).count()).toBe(1);
    figures['filterClearMs'] = await timeInPage(page, filter, '');

    await button(page, 'Clear selection').click();
    const selectAll = await page.getByRole('checkbox', { name: 'Select all in Projects' }).elementHandle();
    if (!selectAll) throw new Error('no select-all');
    const clicks: number[] = [];
    for (let n = 0; n < 3; n += 1) {
      clicks.push(await timeInPage(page, selectAll, 'click'));
      await selectAll.click();
    }
    figures['selectAllMs'] = median(clicks);
    await selectAll.click();
    expect(await selectionLine(page)).toMatch(/^2,002 items selected · /);

    const cleanUp = await button(page, 'Clean up…').elementHandle();
    if (!cleanUp) throw new Error('no clean-up button');
    figures['openCleanUpMs'] = await timeInPage(page, cleanUp, 'click');
    await page.getByRole('dialog', { name: 'Clean up 2,002 items?' }).waitFor();

    mkdirSync(outputDir, { recursive: true });
    writeFileSync(join(outputDir, 'page-timings.json'), `${JSON.stringify(figures, null, 2)}\n`);
    console.log('many items, milliseconds:', figures);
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
