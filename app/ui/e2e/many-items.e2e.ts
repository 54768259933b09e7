// The results with two thousand items: the page must stay quick. These are
// measurements written to page-timings.json beside the screenshots, never
// timed assertions; the test checks only that each step did its work.

import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { ElementHandle, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { home, item, linux, linuxItems, scanOf } from './fixtures';
import { button, openPage, outputDir, resultsShown, selectionLine, summary } from './harness';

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
