// Focus by keyboard alone when the control that held it goes away: a view
// replaced by the next, a button that disables itself, a dismissed notice,
// a finished clean-up. Focus lands on the view's own control, never on the
// page body, so the next Tab goes on from inside the view. Focus the user
// moved away stays away, whatever the long list draws.

import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { home, item, linux, linuxItems, scanOf, settingsOf, type BridgeConfig } from './fixtures';
import {
  button,
  eventually,
  focused,
  openPage,
  resultsShown,
  seen,
  selectionIs,
  settle,
  shown,
  snap,
  summary
} from './harness';

const focusIs = (page: Page, expected: string) =>
  eventually(async () => expect(await focused(page)).toBe(expected));

const filterField = 'INPUT Filter items';
const finishScan = (page: Page) => page.evaluate(() => window.__testBridge.finishScan());

/** A window of 400 projects (project-0 the largest) and the five Linux items: only some rows are drawn. */
function openLongList(): Promise<Page> {
  const many = Array.from({ length: 400 }, (_, i) =>
    item({ group: 'projects', kind: 'node_modules', title: `project-${i}`, subtitle: 'Node.js dependencies',
      path: `${home}/code/p${i}/node_modules`, gb: 5 - i / 100, ageDays: 3, safety: 'rebuild' })
  );
  return openPage({
    bridge: linux({ scan: scanOf([...many, ...linuxItems()]) }),
    viewport: { width: 1040, height: 720 },
    ready: resultsShown
  });
}

const listArea = (page: Page) => page.locator('[data-scroll-root]');
const nameOf = (page: Page, title: string) => page.getByRole('button', { name: new RegExp(`^${title}\\b`) });

/** Scrolls the list until the row of `title` is drawn, then brings it into view, where it stays drawn. */
async function scrollToRow(page: Page, title: string): Promise<void> {
  await eventually(async () => {
    if ((await nameOf(page, title).count()) === 0) {
      await listArea(page).evaluate((element) => (element.scrollTop += 2_000));
      throw new Error(`${title} is not drawn yet`);
    }
    await nameOf(page, title).scrollIntoViewIfNeeded({ timeout: 1_000 });
  });
}

/** Turns the wheel over the list until it stands at its top or bottom. */
async function wheelTo(page: Page, end: 'top' | 'bottom'): Promise<void> {
  const box = (await listArea(page).boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await eventually(async () => {
    await page.mouse.wheel(0, end === 'top' ? -5_000 : 5_000);
    const at = await listArea(page).evaluate((element) =>
      [element.scrollTop, element.scrollHeight - element.clientHeight]);
    expect(end === 'top' ? at[0] : at[1]! - at[0]!).toBeLessThan(2);
  });
}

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
    const page = await openLongList();
    const scroller = page.locator('[data-scroll-root]');
    // Scroll far down the list until the row is drawn, then take it by keyboard.
    await scrollToRow(page, 'project-300');
    await nameOf(page, 'project-300').focus();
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

/** A click on empty space: the summary's total. */
const clickTotal = (page: Page) => summary(page).getByText(/^\d+(\.\d)? [KMGT]?B$/).click();

describe('focus the user moved away', () => {
  const ways: [string, (page: Page) => Promise<void>][] = [
    ['PageDown', (page) => page.keyboard.press('PageDown')],
    ['the wheel', async (page) => {
      const box = (await listArea(page).boundingBox())!;
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.wheel(0, 600);
    }]
  ];
  it.each(ways)('stays on the page body while %s scrolls the row it left out of the list', async (_way, scroll) => {
    const page = await openLongList();
    const box = page.getByRole('checkbox', { name: 'Select project-1 Node.js dependencies', exact: true });
    await box.click();
    await clickTotal(page);
    expect(await focused(page)).toBe('BODY');
    for (let turn = 0; (await box.count()) > 0; turn += 1) {
      expect(turn, 'the row is still drawn').toBeLessThan(20);
      await scroll(page);
      await settle(page);
      expect(await focused(page), `after ${turn + 1} turns`).toBe('BODY');
    }
    await settle(page);
    expect(await focused(page)).toBe('BODY');

    // The keys go on scrolling the list instead of typing into the filter.
    const filter = page.getByRole('searchbox', { name: 'Filter items' });
    const top = () => listArea(page).evaluate((element) => element.scrollTop);
    const bottom = () => listArea(page).evaluate((element) => element.scrollHeight - element.clientHeight);
    const before = await top();
    await page.keyboard.press('Space');
    await eventually(async () => expect(await top()).toBeGreaterThan(before));
    await page.keyboard.press('End');
    await eventually(async () => expect(await top()).toBeGreaterThan((await bottom()) - 2));
    await page.keyboard.press('Home');
    await eventually(async () => expect(await top()).toBe(0));
    expect(await filter.inputValue()).toBe('');
    expect(await focused(page)).toBe('BODY');
  });
});

describe('focus after a shortcut opened the settings with nothing focused', () => {
  // A control clicked, then empty space.
  const leaveACheckbox = async (page: Page) => {
    await page.getByRole('checkbox', { name: 'Select shop Node.js dependencies', exact: true }).click();
    await clickTotal(page);
  };
  const cases: [string, BridgeConfig, string, ((page: Page) => Promise<void>) | null, string, string | null][] = [
    ['the results right after start', linux(), 'Select suggested', null, filterField, 'SELECT'],
    ['the results after a click on empty space', linux(), 'Select suggested', leaveACheckbox, filterField, 'SELECT'],
    ['the ready view', linux({ scan: null }), 'Scan now', null, 'BUTTON Scan now', null],
    ['the onboarding view', linux({ scan: null, settings: settingsOf({ onboarded: false }) }), 'Scan', null,
      'BUTTON Scan', null]
  ];
  it.each(cases)('lands on the home of %s on Escape', async (_name, bridge, ready, before, expected, next) => {
    const page = await openPage({ bridge });
    await button(page, ready).waitFor();
    await settle(page);
    if (before) await before(page);
    expect(await focused(page)).toBe('BODY');
    await page.keyboard.press('Control+Comma');
    const dialog = page.getByRole('dialog', { name: 'Settings' });
    await dialog.waitFor();
    await page.keyboard.press('Escape');
    await eventually(async () => expect(await dialog.count()).toBe(0));
    await focusIs(page, expected);
    // The next Tab goes on from there, inside the view.
    if (next) {
      await page.keyboard.press('Tab');
      expect(await focused(page)).toMatch(new RegExp(`^${next} `));
    }
  });
});

describe('the neighbour of a hidden row scrolled out of view', () => {
  const ends = ['top', 'bottom'] as const;
  it.each(ends)('is the row that took its place, with the list scrolled to the %s', async (end) => {
    const page = await openLongList();
    await scrollToRow(page, 'project-200');
    const row = (title: string) => page.getByRole('listitem').filter({ has: nameOf(page, title) });
    const place = async (title: string) =>
      `${await row(title).getAttribute('aria-posinset')}/${await row(title).getAttribute('aria-setsize')}`;
    expect(await place('project-200')).toBe('201/402');
    // Said outright: WebKit drops the list role of a list drawn without markers.
    expect(await page.getByRole('region', { name: 'Projects' }).getByRole('list').getAttribute('role')).toBe('list');
    await nameOf(page, 'project-200').focus();
    await page.keyboard.press('Enter');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    expect(await focused(page)).toBe('BUTTON Never suggest this');

    // Scrolled away, the row stays drawn with focus on its button.
    await wheelTo(page, end);
    expect(await focused(page)).toBe('BUTTON Never suggest this');
    const [left, area] = [await nameOf(page, 'project-200').boundingBox(), await listArea(page).boundingBox()];
    expect(left!.y + left!.height < area!.y || left!.y > area!.y + area!.height).toBe(true);
    await page.keyboard.press('Enter');
    await shown(page, '"project-200" won\'t be shown again.');
    await focusIs(page, 'BUTTON project-201');
    expect(await place('project-201')).toBe('201/401');
  });
});

describe('focus on a row scrolled out of view', () => {
  it('goes back to the row when the settings opened over it close', async () => {
    const page = await openLongList();
    await nameOf(page, 'project-3').focus();
    await wheelTo(page, 'bottom');
    expect(await focused(page)).toMatch(/^BUTTON project-3\b/);
    await page.keyboard.press('Control+Comma');
    const dialog = page.getByRole('dialog', { name: 'Settings' });
    await dialog.waitFor();
    // The list behind the dialog goes on drawing the row it hands focus back to.
    await settle(page);
    await page.keyboard.press('Escape');
    await eventually(async () => expect(await dialog.count()).toBe(0));
    await focusIs(page, 'BUTTON project-3');
  });
});
