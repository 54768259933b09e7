// Focus by keyboard alone when the control that held it goes away: a view
// replaced by the next, a button that disables itself, a dismissed notice,
// a finished clean-up. Focus lands on the view's own control, never on the
// page body, so the next Tab goes on from inside the view.

import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { home, item, linux, linuxItems, scanOf, settingsOf, type BridgeConfig } from './fixtures';
import { button, eventually, focused, openPage, resultsShown, seen, selectionIs, settle, shown, snap } from './harness';

const focusIs = (page: Page, expected: string) =>
  eventually(async () => expect(await focused(page)).toBe(expected));

const filterField = 'INPUT Filter items';
const finishScan = (page: Page) => page.evaluate(() => window.__testBridge.finishScan());

/** Focuses a control, as Tab would reach it, and presses a key on it. */
async function pressOn(page: Page, name: string, key = 'Enter'): Promise<void> {
  await button(page, name).focus();
  await page.keyboard.press(key);
}

describe('focus when a scan starts and ends', () => {
  it('goes from "Rescan" to "Cancel", stays on "Stopping…", then lands on the filter', async () => {
    const page = await openPage({ bridge: linux({ holdScan: true, hold: ['cancel'] }), ready: resultsShown });
    await pressOn(page, 'Rescan');
    await seen(page, 'Scanning…');
    await focusIs(page, 'BUTTON Cancel');
    await page.keyboard.press('Enter');
    await button(page, 'Stopping…').waitFor();
    await snap(page, 'scanning-stopping');
    // Disabled for assistive technology, yet it keeps focus: a second press sends nothing.
    expect(await button(page, 'Stopping…').getAttribute('aria-disabled')).toBe('true');
    expect(await focused(page)).toBe('BUTTON Stopping…');
    await page.keyboard.press('Enter');
    await page.evaluate(() => window.__testBridge.release('cancel'));
    await shown(page, 'Scan cancelled. Showing your previous results.');
    await focusIs(page, filterField);
    expect(await page.evaluate(() => window.__testBridge.count('cancel'))).toBe(1);
    // The next Tab goes on within the view, not from the toolbar.
    await page.keyboard.press('Tab');
    expect(await focused(page)).toMatch(/^SELECT /);
  });

  it('lands on the filter at the end of a scan, on "Add another folder" when nothing was found', async () => {
    const page = await openPage({ bridge: linux({ holdScan: true }), ready: resultsShown });
    await pressOn(page, 'Rescan', 'Space');
    await focusIs(page, 'BUTTON Cancel');
    await finishScan(page);
    await resultsShown(page);
    await focusIs(page, filterField);

    await page.evaluate(() => (window.__testBridge.config.nextItems = []));
    await pressOn(page, 'Rescan');
    await focusIs(page, 'BUTTON Cancel');
    await finishScan(page);
    await seen(page, 'Nothing to clean up');
    await focusIs(page, 'BUTTON Add another folder');
  });

  it('goes from the onboarding\'s "Scan" to "Cancel"', async () => {
    const page = await openPage({
      bridge: linux({ settings: settingsOf({ onboarded: false }), scan: null, holdScan: true, hold: ['save_settings'] })
    });
    await seen(page, 'Find the gigabytes your dev tools left behind');
    await pressOn(page, 'Scan');
    // While the save runs the button waits with focus; a second press saves nothing.
    await page.keyboard.press('Enter');
    await page.evaluate(() => window.__testBridge.release('save_settings'));
    await seen(page, 'Scanning…');
    await focusIs(page, 'BUTTON Cancel');
    expect(await page.evaluate(() => window.__testBridge.count('save_settings'))).toBe(1);
  });

  it('goes from the ready view\'s "Scan now" to "Cancel", and back to "Scan now" when the scan fails', async () => {
    const page = await openPage({ bridge: linux({ scan: null, holdScan: true }) });
    await pressOn(page, 'Scan now');
    await focusIs(page, 'BUTTON Cancel');
    await page.keyboard.press('Enter');
    await shown(page, 'Scan cancelled.');
    await focusIs(page, 'BUTTON Scan now');

    await page.evaluate(() => {
      const bridge = window.__testBridge.config;
      bridge.fail['start_scan'] = 'Vantrel is already scanning or cleaning.';
      bridge.delay = { start_scan: 100 };
    });
    await page.keyboard.press('Enter');
    await seen(page, 'Vantrel is already scanning or cleaning.');
    await focusIs(page, 'BUTTON Scan now');
  });

  it('stays where it was when the control holding it is still there', async () => {
    const page = await openPage({ bridge: linux({ holdScan: true }), ready: resultsShown });
    await button(page, 'Settings').focus();
    await page.keyboard.press('Control+KeyR');
    await seen(page, 'Scanning…');
    await finishScan(page);
    await resultsShown(page);
    // A misplaced hand-over has had its chance.
    await settle(page);
    expect(await focused(page)).toBe('BUTTON Settings');
  });
});

describe('focus when a notice is dismissed', () => {
  const warning = 'Your settings file could not be read and was moved aside.';
  const cases: [string, BridgeConfig, string][] = [
    ['results', linux({ warning }), filterField],
    ['ready', linux({ warning, scan: null }), 'BUTTON Scan now'],
    ['onboarding', linux({ warning, scan: null, settings: settingsOf({ onboarded: false }) }), 'BUTTON Scan']
  ];
  it.each(cases)('lands on the %s view\'s own control', async (_name, bridge, expected) => {
    const page = await openPage({ bridge });
    await shown(page, warning);
    await pressOn(page, 'Dismiss');
    await eventually(async () => expect(await page.getByText(warning).count()).toBe(0));
    await focusIs(page, expected);
  });
});

describe('focus after a clean-up', () => {
  it('"Done" hands focus to the filter when "Clean up…" has nothing left to clean', async () => {
    const page = await openPage({ bridge: linux(), ready: resultsShown });
    await selectionIs(page, '3 items selected · 4.0 GB');
    await pressOn(page, 'Clean up…');
    const dialog = page.getByRole('dialog', { name: 'Clean up 3 items?' });
    await dialog.waitFor();
    await button(page, 'Move to trash').focus();
    await page.keyboard.press('Enter');
    await focusIs(page, 'BUTTON Done');
    await page.keyboard.press('Enter');
    await eventually(async () => expect(await page.getByRole('dialog').count()).toBe(0));
    await selectionIs(page, 'Select items to clean up');
    await focusIs(page, filterField);
  });
});

describe('the notice of a hidden item', () => {
  it('shows in view, deep in a long list, without moving the list', async () => {
    const many = Array.from({ length: 400 }, (_, i) =>
      item({ group: 'projects', kind: 'node_modules', title: `project-${i}`, subtitle: 'Node.js dependencies',
        path: `${home}/code/p${i}/node_modules`, gb: 5 - i / 100, ageDays: 3, safety: 'rebuild' })
    );
    const page = await openPage({
      bridge: linux({ scan: scanOf([...many, ...linuxItems()]) }),
      viewport: { width: 1040, height: 720 },
      ready: resultsShown
    });
    const scroller = page.locator('[data-scroll-root]');
    // Scroll far down the list until the row is drawn, then take it by keyboard.
    const target = page.getByRole('button', { name: /^project-300\b/ });
    await eventually(async () => {
      await scroller.evaluate((element) => (element.scrollTop += 2_000));
      expect(await target.count()).toBe(1);
    });
    await target.focus();
    await page.keyboard.press('Enter');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    expect(await focused(page)).toBe('BUTTON Never suggest this');
    const before = await scroller.evaluate((element) => element.scrollTop);
    expect(before).toBeGreaterThan(10_000);
    await page.keyboard.press('Enter');

    const notice = page.getByRole('status').filter({ hasText: '"project-300" won\'t be shown again.' });
    await notice.waitFor();
    const box = await notice.boundingBox();
    expect(box).not.toBeNull();
    expect(box!.y).toBeGreaterThanOrEqual(0);
    expect(box!.y + box!.height).toBeLessThanOrEqual(720);
    // The list stays where it was; the next row takes focus in view.
    await focusIs(page, 'BUTTON project-301');
    const after = await scroller.evaluate((element) => element.scrollTop);
    expect(Math.abs(after - before)).toBeLessThan(200);
    const row = await page.getByRole('button', { name: /^project-301\b/ }).boundingBox();
    const view = await scroller.boundingBox();
    expect(row!.y).toBeGreaterThanOrEqual(view!.y);
    expect(row!.y + row!.height).toBeLessThanOrEqual(view!.y + view!.height);
    await snap(page, 'results-notice-deep');

    await pressOn(page, 'Dismiss');
    await focusIs(page, filterField);
    expect(Math.abs((await scroller.evaluate((element) => element.scrollTop)) - after)).toBeLessThan(200);
  });
});
