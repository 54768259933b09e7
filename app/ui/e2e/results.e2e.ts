// The results view in Chromium, on the demo's 29 sample items (threshold 30
// days: 16 suggested, 31.0 GB) and on a Linux fixture.

import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { home, linux, scanOf, linuxItems } from './fixtures';
import {
  button,
  checkState,
  eventually,
  focused,
  openPage,
  resultsShown,
  seen,
  selectionIs,
  shown,
  snap,
  summary
} from './harness';

const selectAll = (page: Page, group: string) =>
  page.getByRole('checkbox', { name: `Select all in ${group}`, exact: true });
const rowBox = (page: Page, title: string, subtitle: string) =>
  page.getByRole('checkbox', { name: `Select ${title} ${subtitle}`, exact: true });
const nameButton = (page: Page, title: string) =>
  page.getByRole('button', { name: new RegExp(`^${title}\\b`) });
const filterBox = (page: Page) => page.getByRole('searchbox', { name: 'Filter items' })
  .or(page.getByRole('textbox', { name: 'Filter items' }));
const threshold = (page: Page) => page.getByRole('combobox', { name: 'Suggest items unused for' });

const itemBoxes = (page: Page) => page.getByRole('checkbox', { name: /^Select (?!all in )/ });

/** Whether the rows of these items are on screen top to bottom in this order. */
async function inOrder(page: Page, rows: [string, string][]): Promise<boolean> {
  const tops: number[] = [];
  for (const [title, subtitle] of rows) {
    const box = await rowBox(page, title, subtitle).boundingBox();
    if (!box) return false;
    tops.push(box.y);
  }
  return tops.every((top, index) => index === 0 || top > (tops[index - 1] ?? 0));
}

describe('summary and pre-selection', () => {
  it('sums the scan, pre-selects the suggestions and counts them', async () => {
    const page = await openPage({ ready: resultsShown });
    const text = (await summary(page).innerText()).replace(/\s+/g, ' ');
    expect(text).toContain('76.5 GB');
    expect(text).toContain('of developer leftovers in 29 items · scanned just now');
    expect(text).toContain('41.2 GB free on disk');
    expect(text).toContain('16 suggestions');
    expect(text).not.toContain('rescan for current sizes');
    expect(await page.getByTitle('494 GB total').count()).toBe(1);
    await selectionIs(page, '16 items selected · 31.0 GB');
    expect(await button(page, 'Clean up…').isEnabled()).toBe(true);
  });

  it('offers "rescan for current sizes" once the scan is more than a day old', async () => {
    const now = Math.floor(Date.now() / 1000);
    for (const [age, shownLink] of [[86_400 - 60, false], [86_400 + 60, true]] as const) {
      const scan = scanOf(linuxItems(), { finishedAt: now - age, startedAt: now - age - 10 });
      const page = await openPage({ bridge: linux({ scan }), ready: resultsShown });
      expect(await button(page, 'rescan for current sizes').count(), `age ${age}`).toBe(shownLink ? 1 : 0);
      await page.close();
    }
  });
});

describe('group selection', () => {
  it('selects and clears a whole group and shows the mixed state', async () => {
    const page = await openPage({ ready: resultsShown });
    expect(await checkState(selectAll(page, 'Projects'))).toEqual({ checked: false, mixed: true });
    await selectAll(page, 'Projects').click();
    await selectionIs(page, '20 items selected · 35.1 GB');
    expect(await checkState(selectAll(page, 'Projects'))).toEqual({ checked: true, mixed: false });
    await selectAll(page, 'Projects').click();
    await selectionIs(page, '9 items selected · 17.1 GB');
    expect(await checkState(selectAll(page, 'Projects'))).toEqual({ checked: false, mixed: false });

    // The emulator in use is never selected, not even by select-all.
    const inUse = rowBox(page, 'Pixel 4', 'Android emulator API 30');
    expect(await inUse.isDisabled()).toBe(true);
    expect(await checkState(selectAll(page, 'Simulators & emulators'))).toEqual({ checked: false, mixed: true });
    await selectAll(page, 'Simulators & emulators').click();
    await selectionIs(page, '12 items selected · 37.6 GB');
    expect(await checkState(selectAll(page, 'Simulators & emulators'))).toEqual({ checked: true, mixed: false });
    expect((await checkState(inUse)).checked).toBe(false);

    await rowBox(page, 'Pixel 7', 'Android emulator API 34').click();
    expect(await checkState(selectAll(page, 'Simulators & emulators'))).toEqual({ checked: false, mixed: true });
    await selectionIs(page, '11 items selected · 27.8 GB');
    await snap(page, 'results-selection');
  });

  it('selects only what the filter shows, and keeps hidden selections', async () => {
    const page = await openPage({ ready: resultsShown });
    await filterBox(page).fill('checkout');
    // Hidden selected items still count.
    await selectionIs(page, '16 items selected · 31.0 GB');
    expect(await selectAll(page, 'Simulators & emulators').count()).toBe(0);
    await button(page, 'Clear selection').click();
    await selectionIs(page, 'Select items to clean up');
    expect(await button(page, 'Clear selection').isDisabled()).toBe(true);
    expect(await button(page, 'Clean up…').isDisabled()).toBe(true);

    await selectAll(page, 'Projects').click();
    await selectionIs(page, '2 items selected · 2.5 GB');
    expect(await checkState(selectAll(page, 'Projects'))).toEqual({ checked: true, mixed: false });
    expect(await itemBoxes(page).count()).toBe(3);
    expect(
      await inOrder(page, [
        ['checkout-web', 'Node.js dependencies'],
        ['checkout-web', 'Next.js build cache'],
        ['CheckoutApp', 'Xcode DerivedData']
      ])
    ).toBe(true);

    await filterBox(page).fill('');
    expect(await checkState(selectAll(page, 'Projects'))).toEqual({ checked: false, mixed: true });
    await selectionIs(page, '2 items selected · 2.5 GB');
  });

  it('says when nothing matches, with the filter as typed', async () => {
    const page = await openPage({ ready: resultsShown });
    await filterBox(page).fill('  zzz ');
    const line = page.getByText(/^No items match/);
    await line.waitFor();
    expect(await line.evaluate((element) => element.textContent)).toBe('No items match “  zzz ”.');
    for (const group of ['Projects', 'Caches', 'Simulators & emulators']) {
      expect(await selectAll(page, group).count()).toBe(0);
    }
    await snap(page, 'results-no-match');
    await filterBox(page).fill('   ');
    for (const group of ['Projects', 'Caches', 'Simulators & emulators']) {
      await selectAll(page, group).waitFor();
    }
  });

  it('sorts by size, by last use and by name', async () => {
    const page = await openPage({ ready: resultsShown });
    const sort = page.getByRole('combobox', { name: /Sort/ });
    const payments: [string, string] = ['payments-service', 'Rust build output'];
    const venv: [string, string] = ['ml-experiments', 'Python virtual environment'];
    const hackathon: [string, string] = ['old-hackathon', 'Node.js dependencies'];
    const blog: [string, string] = ['blog', 'Node.js dependencies'];
    const android: [string, string] = ['android', 'Gradle build output'];
    const gateway: [string, string] = ['api-gateway', 'Maven build output'];
    expect(await inOrder(page, [payments, venv, android, hackathon, blog])).toBe(true);
    await sort.selectOption({ label: 'Least recently used' });
    await eventually(async () => expect(await inOrder(page, [hackathon, blog, venv, payments])).toBe(true));
    await sort.selectOption({ label: 'Name' });
    await eventually(async () => expect(await inOrder(page, [android, gateway, blog, venv, payments])).toBe(true));
  });

  it('collapses a group from its title button', async () => {
    const page = await openPage({ ready: resultsShown });
    const title = page.getByRole('button', { name: /^Projects/ });
    expect(await title.getAttribute('aria-expanded')).toBe('true');
    expect(await title.getAttribute('title')).toBe('Dependency and build folders inside your projects');
    await title.click();
    expect(await title.getAttribute('aria-expanded')).toBe('false');
    await eventually(async () =>
      expect(await rowBox(page, 'payments-service', 'Rust build output').count()).toBe(0)
    );
    await title.click();
    await rowBox(page, 'payments-service', 'Rust build output').waitFor();
  });
});

describe('suggestion threshold', () => {
  it('re-selects at once with the chosen threshold', async () => {
    const page = await openPage({ ready: resultsShown });
    await threshold(page).selectOption({ label: '1+ year' });
    await selectionIs(page, '6 items selected · 6.5 GB');
    await eventually(async () => expect(await summary(page).innerText()).toContain('6 suggestions'));
    await threshold(page).selectOption({ label: '7+ days' });
    await selectionIs(page, '19 items selected · 38.1 GB');
    await eventually(async () => expect(await summary(page).innerText()).toContain('19 suggestions'));
  });
});

describe('refusals', () => {
  it('selects with a threshold whose save was refused, and counts with the stored one', async () => {
    const refusal = "Couldn't save settings: Read-only file system";
    const page = await openPage({ bridge: linux({ fail: { save_settings: refusal } }), ready: resultsShown });
    await threshold(page).selectOption({ label: '1+ year' });
    await shown(page, refusal);
    await selectionIs(page, 'Select items to clean up');
    expect(await summary(page).innerText()).toContain('3 suggestions');
    expect(await threshold(page).inputValue()).toBe('365');
  });

  it('keeps an item whose "Never suggest this" was refused', async () => {
    const refusal = 'Scan first.';
    const page = await openPage({ bridge: linux({ fail: { ignore_item: refusal } }), ready: resultsShown });
    await nameButton(page, 'shop').click();
    await button(page, 'Never suggest this').click();
    await shown(page, refusal);
    expect((await checkState(rowBox(page, 'shop', 'Node.js dependencies'))).checked).toBe(true);
    await selectionIs(page, '3 items selected · 4.0 GB');
  });

  it('shows each warning of the scan in its own banner', async () => {
    const warnings = ['/mnt/gone does not exist, so it was skipped.', '/mnt/slow took too long and was skipped.'];
    const page = await openPage({ bridge: linux({ scan: scanOf(linuxItems(), { warnings }) }), ready: resultsShown });
    for (const warning of warnings) {
      expect(await page.getByRole('status').filter({ hasText: warning }).count(), warning).toBe(1);
    }
  });
});

describe('details', () => {
  it('opens one item at a time and shows its facts and actions', async () => {
    const page = await openPage({ ready: resultsShown });
    const payments = nameButton(page, 'payments-service');
    const venv = nameButton(page, 'ml-experiments');
    expect(await payments.getAttribute('aria-expanded')).toBe('false');
    await payments.click();
    expect(await payments.getAttribute('aria-expanded')).toBe('true');
    await seen(page, '/Users/you/code/payments-service/target');
    await seen(page, 'Rust build output · 165,900 files');
    await seen(page, 'Run cargo build.');
    await button(page, 'Show in Finder').waitFor();
    expect(await button(page, 'Never suggest this').getAttribute('title')).toBe('Hide this item from future scans');
    await snap(page, 'results-details');

    await venv.click();
    expect(await venv.getAttribute('aria-expanded')).toBe('true');
    expect(await payments.getAttribute('aria-expanded')).toBe('false');
    await venv.click();
    expect(await venv.getAttribute('aria-expanded')).toBe('false');

    // Simulators go through Xcode's tool: nothing to show in the file manager.
    await nameButton(page, 'iPhone 15 Pro').click();
    await seen(page, 'Unusable: the runtime it needs is no longer installed.');
    expect(await button(page, 'Show in Finder').count()).toBe(0);
    await nameButton(page, 'Pixel 7').click();
    await button(page, 'Show in Finder').waitFor();
  });

  it('hides an item with "Never suggest this" until "Show again" and a rescan', async () => {
    const page = await openPage({ query: '?fast', ready: resultsShown });
    await nameButton(page, 'payments-service').click();
    await button(page, 'Never suggest this').click();
    const notice = "\"payments-service\" won't be shown again. You can undo this in Settings.";
    await shown(page, notice);
    expect(await page.getByRole('status').filter({ hasText: notice }).count()).toBe(1);
    await selectionIs(page, '15 items selected · 23.1 GB');
    expect(await rowBox(page, 'payments-service', 'Rust build output').count()).toBe(0);
    expect(await summary(page).innerText()).toContain('28 items');

    await button(page, 'Settings').click();
    const dialog = page.getByRole('dialog', { name: 'Settings' });
    const row = dialog.getByText('~/code/payments-service/target', { exact: true });
    expect(await row.getAttribute('title')).toBe('/Users/you/code/payments-service/target');
    await snap(page, 'settings-hidden');
    await dialog.getByRole('button', { name: 'Show again' }).click();
    await dialog
      .getByText('Nothing hidden. Use “Never suggest this” on an item to hide it from future scans.')
      .waitFor();
    await dialog.getByRole('button', { name: 'Done' }).click();
    // Back only with the next scan.
    expect(await rowBox(page, 'payments-service', 'Rust build output').count()).toBe(0);
    await button(page, 'Rescan').click();
    await rowBox(page, 'payments-service', 'Rust build output').waitFor();
    expect(await summary(page).innerText()).toContain('29 items');
  });

  it('takes the notice of a hidden item down once that item is shown again', async () => {
    const page = await openPage({ query: '?fast', ready: resultsShown });
    const notice = (title: string) => `"${title}" won't be shown again. You can undo this in Settings.`;
    const noticed = (title: string) => page.getByRole('status').filter({ hasText: notice(title) }).count();
    for (const title of ['payments-service', 'ml-experiments']) {
      await nameButton(page, title).click();
      await button(page, 'Never suggest this').click();
      await shown(page, notice(title));
    }

    await button(page, 'Settings').click();
    const dialog = page.getByRole('dialog', { name: 'Settings' });
    const entry = (label: string) => dialog.getByRole('listitem').filter({ hasText: label });
    // The notice tells of the item hidden last: showing the other one again keeps it.
    await entry('~/code/payments-service/target').getByRole('button', { name: 'Show again' }).click();
    await entry('~/code/payments-service/target').waitFor({ state: 'detached' });
    expect(await noticed('ml-experiments')).toBe(1);
    await entry('~/code/ml-experiments/.venv').getByRole('button', { name: 'Show again' }).click();
    await eventually(async () => expect(await noticed('ml-experiments')).toBe(0));
    await dialog.getByRole('button', { name: 'Done' }).click();
    expect(await page.getByText("won't be shown again").count()).toBe(0);
  });
});

describe('focus by keyboard alone', () => {
  it('moves from "Clear selection" to "Select suggested"', async () => {
    const page = await openPage({ ready: resultsShown });
    await button(page, 'Clear selection').focus();
    await page.keyboard.press('Enter');
    await selectionIs(page, 'Select items to clean up');
    expect(await button(page, 'Clear selection').isDisabled()).toBe(true);
    expect(await focused(page)).toBe('BUTTON Select suggested');
    await page.keyboard.press('Space');
    await selectionIs(page, '16 items selected · 31.0 GB');
    await page.keyboard.press('Tab');
    expect(await focused(page)).toBe('BUTTON Clear selection');
  });

  it('moves from "Never suggest this" to the next row, or to another group once its group is gone', async () => {
    const page = await openPage({ query: '?fast', ready: resultsShown });
    const hide = async (title: string) => {
      await nameButton(page, title).focus();
      await page.keyboard.press('Enter');
      // The details' two buttons follow the name button.
      await page.keyboard.press('Tab');
      await page.keyboard.press('Tab');
      expect(await focused(page)).toBe('BUTTON Never suggest this');
      await page.keyboard.press('Enter');
      await shown(page, `"${title}" won't be shown again.`);
    };

    // The first of the projects: the row after it.
    await hide('payments-service');
    await eventually(async () => expect(await focused(page)).toBe('BUTTON ml-experiments'));
    // The last of the projects: the row before it.
    await hide('api-gateway');
    await eventually(async () => expect(await focused(page)).toBe('BUTTON blog'));
    // The only cache the filter shows: its group goes, the projects' title takes focus.
    await filterBox(page).fill('checkout');
    await hide('CheckoutApp');
    await eventually(async () => expect(await focused(page)).toBe('BUTTON Projects'));
    expect(await page.getByRole('region', { name: 'Caches' }).count()).toBe(0);
    // Nothing left to show: the filter field.
    await filterBox(page).fill('old-hackathon');
    await hide('old-hackathon');
    await eventually(async () => expect(await focused(page)).toBe('INPUT Filter items'));
  });
});

describe('unreadable folders', () => {
  it('lists them on demand, with the macOS hint in the demo', async () => {
    const page = await openPage({ query: '?unreadable', ready: resultsShown });
    await shown(page, "2 folders couldn't be read, so some leftovers may be missing.");
    await shown(page, 'To include them, allow Vantrel in System Settings › Privacy & Security › Files and Folders.');
    const show = button(page, 'Show');
    expect(await show.getAttribute('aria-expanded')).toBe('false');
    expect(await page.getByText('~/Library/Mail').count()).toBe(0);
    await show.click();
    const hide = button(page, 'Hide');
    expect(await hide.getAttribute('aria-expanded')).toBe('true');
    await seen(page, '~/Library/Mail');
    await seen(page, '~/Desktop/private');
    await snap(page, 'results-unreadable');
    await hide.click();
    await eventually(async () => expect(await page.getByText('~/Library/Mail').count()).toBe(0));
  });

  it('counts the folders it could not list and leaves out the macOS hint on Linux', async () => {
    const scan = scanOf(linuxItems(), { unreadable: [`${home}/private`], unreadableCount: 3 });
    const page = await openPage({ bridge: linux({ scan }), ready: resultsShown });
    await shown(page, "3 folders couldn't be read, so some leftovers may be missing.");
    expect(await page.getByText(/To include them, allow Vantrel/).count()).toBe(0);
    await button(page, 'Show').click();
    await seen(page, '~/private');
    await seen(page, '…and 2 more');
  });
});

describe('empty scan', () => {
  it('says there is nothing to clean up and offers another folder', async () => {
    const page = await openPage({ query: '?empty' });
    await seen(page, 'Nothing to clean up');
    await seen(page, 'No build folders, caches or simulators over 1 MB were found in ~ or the usual cache locations.');
    expect(await button(page, 'Clean up…').count()).toBe(0);
    expect(await filterBox(page).count()).toBe(0);
    await snap(page, 'results-empty');
    await button(page, 'Add another folder').click();
    await page.getByRole('dialog', { name: 'Settings' }).waitFor();
  });
});

describe('Linux texts', () => {
  it('writes "Show in folder" and the Ctrl shortcuts', async () => {
    const page = await openPage({ bridge: linux(), ready: resultsShown });
    await selectionIs(page, '3 items selected · 4.0 GB');
    await nameButton(page, 'shop').click();
    await button(page, 'Show in folder').click();
    expect(await button(page, 'Show in Finder').count()).toBe(0);
    const reveal = await page.evaluate(() =>
      window.__testBridge.calls.filter((call) => call.cmd === 'shell:opener:reveal_item_in_dir')
    );
    expect(reveal.map((call) => call.args)).toEqual([{ paths: [`${home}/code/shop/node_modules`] }]);
  });
});

describe('narrow window', () => {
  // The size figure's right edge against the status badge's right edge spans
  // the last-used and status columns with their gaps.
  async function measure(page: Page): Promise<{ span: number; barShown: boolean }> {
    const figure = page.getByText('7.9 GB', { exact: true });
    const figureBox = await figure.boundingBox();
    let badgeRight = Number.NaN;
    for (const badge of await page.getByText('Rebuild', { exact: true }).all()) {
      const box = await badge.boundingBox();
      if (box && figureBox && Math.abs(box.y + box.height / 2 - (figureBox.y + figureBox.height / 2)) < 8) {
        badgeRight = box.x + box.width;
      }
    }
    const barShown = await figure.evaluate((element) =>
      [...(element.parentElement?.children ?? [])].some((other) => {
        if (other === element) return false;
        const rect = other.getBoundingClientRect();
        return rect.width > 0 && rect.height > 0 && getComputedStyle(other).visibility !== 'hidden';
      })
    );
    return { span: badgeRight - ((figureBox?.x ?? 0) + (figureBox?.width ?? 0)), barShown };
  }

  it('narrows the columns and hides the size bars at 860 px and below', async () => {
    const cases = [
      { width: 1280, span: 110 + 12 + 74 + 12, barShown: true },
      { width: 861, span: 110 + 12 + 74 + 12, barShown: true },
      { width: 860, span: 92 + 12 + 70 + 12, barShown: false },
      { width: 720, span: 92 + 12 + 70 + 12, barShown: false }
    ];
    const page = await openPage({ ready: resultsShown });
    for (const { width, span, barShown } of cases) {
      await page.setViewportSize({ width, height: 800 });
      await eventually(async () => {
        const measured = await measure(page);
        expect(measured.barShown, `bar at ${width} px`).toBe(barShown);
        expect(Math.abs(measured.span - span), `columns at ${width} px: ${measured.span}`).toBeLessThan(1.5);
      });
      if (width === 860) await snap(page, 'results-860');
    }
  });
});
