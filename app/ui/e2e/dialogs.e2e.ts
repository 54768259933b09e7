// The clean-up and settings dialogs in Chromium: their phases, their saves,
// the Linux texts and keyboard-only use.

import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { home, linux, settingsOf } from './fixtures';
import {
  button,
  checkState,
  eventually,
  holdsFocus,
  openPage,
  resultsShown,
  seen,
  selectionIs,
  sentArgs,
  shown,
  snap,
  styleOf
} from './harness';

const dialog = (page: Page) => page.getByRole('dialog');
const settingsDialog = (page: Page) => page.getByRole('dialog', { name: 'Settings' });
const rowBox = (page: Page, title: string, subtitle: string) =>
  page.getByRole('checkbox', { name: `Select ${title} ${subtitle}`, exact: true });
const closed = (page: Page) =>
  eventually(async () => expect(await dialog(page).count()).toBe(0));
/** The muted line of the summary: "{items} removed…". */
const outcomeLine = (page: Page) => dialog(page).getByText(/^\d+ items? removed/);

describe('clean-up dialog', () => {
  it('breaks the pre-selection down by safety before anything is removed', async () => {
    const page = await openPage({ ready: resultsShown });
    await button(page, 'Clean up…').click();
    const box = page.getByRole('dialog', { name: 'Clean up 16 items?' });
    await box.waitFor();
    await shown(page, 'About 31.0 GB will be removed.');
    await shown(page, '9 items · 17.1 GB');
    await shown(page, '7 items · 13.9 GB');
    await seen(page, 'Your tools download or recreate these automatically when needed.');
    await seen(page, 'Come back when you next install or build:');
    await shown(page, 'Run npm install (or yarn / pnpm install). (3 items)');
    await shown(page, 'Run cargo build. (1 item)');
    expect(await box.getByText(/more kind/).count()).toBe(0);
    await shown(page, "2 simulator items are deleted permanently with Xcode's simctl; simulators can't go to the Trash.");
    const modes = box.getByRole('radiogroup', { name: 'How to remove' }).or(box.getByRole('group', { name: 'How to remove' }));
    expect(await modes.count()).toBe(1);
    expect(await box.getByRole('radio', { name: /Move to Trash/ }).isChecked()).toBe(true);
    expect(await box.getByRole('checkbox').count()).toBe(0);
    expect(await button(page, 'Move to Trash').isEnabled()).toBe(true);
    await snap(page, 'clean-confirm');
    await button(page, 'Cancel').click();
    await closed(page);
    await selectionIs(page, '16 items selected · 31.0 GB');
  });

  it('asks for the Review tick, then reports the archive that failed', async () => {
    const page = await openPage({ query: '?fast', ready: resultsShown });
    await button(page, 'Clear selection').click();
    await rowBox(page, '2026-03-02', 'Xcode archive').check();
    await rowBox(page, 'pip cache', 'pip cache').check();
    await button(page, 'Clean up…').click();
    await page.getByRole('dialog', { name: 'Clean up 2 items?' }).waitFor();
    await seen(page, "These may contain things you can't get back:");
    const tick = dialog(page).getByRole('checkbox', {
      name: "I've checked the 1 item marked Review and want to remove it."
    });
    const start = button(page, 'Move to Trash');
    expect(await start.isDisabled()).toBe(true);
    await tick.check();
    expect(await start.isEnabled()).toBe(true);
    await tick.uncheck();
    expect(await start.isDisabled()).toBe(true);
    await tick.check();
    await snap(page, 'clean-review');
    await start.click();

    await page.getByRole('dialog', { name: 'Moved 640 MB to the Trash' }).waitFor();
    expect(await outcomeLine(page).innerText()).toBe(
      "1 item removed, 1 couldn't be. Empty the Trash to get the space back."
    );
    await seen(page, 'Permission denied — another app may be using it, or the system blocked access.');
    await seen(page, '2026-03-02');
    await snap(page, 'clean-done-failure');
    await button(page, 'Done').click();
    await closed(page);
    expect((await checkState(rowBox(page, '2026-03-02', 'Xcode archive'))).checked).toBe(true);
    expect(await rowBox(page, 'pip cache', 'pip cache').count()).toBe(0);
    await selectionIs(page, '1 item selected · 890 MB');
  });

  it('keeps the Review tick in view beside the buttons in a 720 × 480 window', async () => {
    const page = await openPage({ viewport: { width: 720, height: 480 }, ready: resultsShown });
    for (const [title, subtitle] of [['2026-03-02', 'Xcode archive'], ['Pixel 7', 'Android emulator API 34'], ['android', 'Gradle build output']] as const) {
      await rowBox(page, title, subtitle).check();
    }
    await button(page, 'Clean up…').click();
    await page.getByRole('dialog', { name: 'Clean up 19 items?' }).waitFor();
    const tick = dialog(page).getByRole('checkbox', {
      name: "I've checked the 3 items marked Review and want to remove them."
    });
    const start = button(page, 'Move to Trash');

    // In the window and not covered: the box's centre is the box itself.
    const box = await tick.boundingBox();
    expect(box).not.toBeNull();
    const [x, y] = [(box?.x ?? 0) + (box?.width ?? 0) / 2, (box?.y ?? 0) + (box?.height ?? 0) / 2];
    expect(y).toBeLessThan(480);
    expect(await page.evaluate(([px, py]) => {
      const hit = document.elementFromPoint(px ?? 0, py ?? 0);
      return hit instanceof HTMLInputElement && hit.type === 'checkbox';
    }, [x, y])).toBe(true);
    const startBox = await start.boundingBox();
    expect((startBox?.y ?? 0) + (startBox?.height ?? 0)).toBeLessThanOrEqual(480);

    // The disabled button points to what it waits for.
    expect(await start.isDisabled()).toBe(true);
    const describedBy = await start.getAttribute('aria-describedby');
    expect(await page.evaluate((id) => document.getElementById(id ?? '')?.textContent, describedBy)).toBe(
      "I've checked the 3 items marked Review and want to remove them."
    );
    await snap(page, 'clean-review-small');
    await tick.check();
    expect(await start.isEnabled()).toBe(true);
    expect(await start.getAttribute('aria-describedby')).toBeNull();
  });

  it('stops after the current item on "Stop" and refuses Escape meanwhile', async () => {
    const page = await openPage({ ready: resultsShown });
    await button(page, 'Clean up…').click();
    await button(page, 'Move to Trash').click();
    await page.getByRole('dialog', { name: 'Cleaning up…' }).waitFor();
    await seen(page, 'Stopping finishes the current item, then leaves the rest untouched.');
    await shown(page, 'of 16: ');
    await page.keyboard.press('Escape');
    expect(await page.getByRole('dialog', { name: 'Cleaning up…' }).isVisible()).toBe(true);
    await snap(page, 'clean-running');
    await button(page, 'Stop').click();
    const line = outcomeLine(page);
    await line.waitFor();
    const text = await line.innerText();
    expect(text).toMatch(/^\d+ items? removed \(stopped early\)\. Empty the Trash to get the space back\.$/);
    const removed = Number(/^(\d+)/.exec(text)?.[1]);
    expect(removed).toBeGreaterThan(0);
    expect(removed).toBeLessThan(16);
    await snap(page, 'clean-stopped');
    await page.keyboard.press('Escape');
    await closed(page);
    // What the stop left untouched stays selected.
    const left = 16 - removed;
    await eventually(async () =>
      expect(await page.getByText(new RegExp(`^${left} items? selected · `)).count()).toBe(1)
    );
  });

  it('finishes the current item on "Stop" and leaves the other two selected', async () => {
    const page = await openPage({ bridge: linux({ cleanStepMs: 1_000 }), ready: resultsShown });
    await button(page, 'Clean up…').click();
    await button(page, 'Move to trash').click();
    await shown(page, '1 of 3: shop');
    await button(page, 'Stop').click();
    const stopping = button(page, 'Stopping…');
    await stopping.waitFor();
    expect(await stopping.isDisabled()).toBe(true);
    await page.keyboard.press('Escape');
    expect(await dialog(page).count()).toBe(1);
    await outcomeLine(page).waitFor();
    expect(await outcomeLine(page).innerText()).toBe(
      '1 item removed (stopped early). Empty the trash to get the space back.'
    );
    await button(page, 'Done').click();
    await closed(page);
    await selectionIs(page, '2 items selected · 2.5 GB');
    expect(await rowBox(page, 'shop', 'Node.js dependencies').count()).toBe(0);
  });

  it('deletes permanently and keeps that as the default', async () => {
    const page = await openPage({ query: '?fast', ready: resultsShown });
    await button(page, 'Clean up…').click();
    await dialog(page).getByRole('radio', { name: /Delete permanently/ }).check();
    const start = button(page, 'Delete 31.0 GB');
    await start.waitFor();
    expect(await button(page, 'Move to Trash').count()).toBe(0);
    expect(await styleOf(start, 'background-color')).toBe('rgb(180, 35, 24)');
    expect(await styleOf(start, 'color')).toBe('rgb(255, 255, 255)');
    // White on the dark theme's light red would read at about 2.3:1.
    await page.emulateMedia({ colorScheme: 'dark' });
    expect(await styleOf(start, 'background-color')).toBe('rgb(255, 138, 128)');
    expect(await styleOf(start, 'color')).toBe('rgb(27, 27, 26)');
    await page.emulateMedia({ colorScheme: 'light' });
    await snap(page, 'clean-permanent');
    await start.click();
    await page.getByRole('dialog', { name: 'Freed 31.0 GB' }).waitFor();
    expect((await outcomeLine(page).innerText()).trim()).toBe('16 items removed.');
    await snap(page, 'clean-done');
    await button(page, 'Done').click();
    await closed(page);
    await selectionIs(page, 'Select items to clean up');
    // The opener is disabled now that nothing is selected: focus goes to the view's filter.
    await eventually(async () =>
      expect(await holdsFocus(page.getByRole('searchbox', { name: 'Filter items' }))).toBe(true)
    );

    await button(page, 'Settings').click();
    expect(await settingsDialog(page).getByRole('radio', { name: 'Delete permanently' }).isChecked()).toBe(true);
  });

  it('writes trash on Linux and sends the ids in scan order', async () => {
    const page = await openPage({ bridge: linux(), ready: resultsShown });
    await button(page, 'Clean up…').click();
    await seen(page, 'You can put things back. The space is freed when you empty the trash.');
    expect(await dialog(page).getByText(/Trash/).count()).toBe(0);
    await button(page, 'Move to trash').click();
    await page.getByRole('dialog', { name: 'Moved 4.0 GB to the trash' }).waitFor();
    expect(await outcomeLine(page).innerText()).toBe('3 items removed. Empty the trash to get the space back.');
    const [args] = await sentArgs(page, 'clean_items');
    expect(args?.['ids']).toEqual([`${home}/code/shop/node_modules`, `${home}/.npm/_cacache`, `${home}/.cache/pip`]);
    expect(args?.['mode']).toBe('trash');
    expect(String(args?.['onProgress'])).toMatch(/^__CHANNEL__:\d+$/);
  });

  it('removes nothing when the clean-up is refused as a whole', async () => {
    const refusal = 'Some items are no longer in the scan results. Scan again.';
    const page = await openPage({ bridge: linux({ fail: { clean_items: refusal } }), ready: resultsShown });
    await button(page, 'Clean up…').click();
    await button(page, 'Move to trash').click();
    await page.getByRole('dialog', { name: 'Nothing was removed' }).waitFor();
    expect(await dialog(page).getByRole('alert').innerText()).toContain(refusal);
    await snap(page, 'clean-refused');
    await button(page, 'Done').click();
    await selectionIs(page, '3 items selected · 4.0 GB');
  });
});

describe('settings dialog', () => {
  it('saves each change at once; the threshold leaves the selection alone', async () => {
    const page = await openPage({ ready: resultsShown });
    await button(page, 'Settings').click();
    const box = settingsDialog(page);
    await box.waitFor();
    for (const heading of ['Folders to search for projects', 'When cleaning up', 'Never suggested']) {
      await box.getByText(heading, { exact: true }).waitFor();
    }
    await box.getByText('Nothing hidden. Use “Never suggest this” on an item to hide it from future scans.').waitFor();
    await box.getByText(/^Vantrel runs entirely on this computer\. It has no account/).waitFor();
    expect(await box.getByRole('radio', { name: 'Move to Trash (recommended)' }).isChecked()).toBe(true);
    await snap(page, 'settings');

    await box.getByRole('combobox', { name: 'Suggest items unused for' }).selectOption({ label: '1+ year' });
    await box.getByRole('radio', { name: 'Delete permanently' }).check();
    await box.getByRole('button', { name: 'Remove /Users/you' }).click();
    await box.getByText('No folders — only global caches and simulators will be checked.').waitFor();
    await box.getByRole('button', { name: 'Done' }).click();
    await eventually(async () => expect(await settingsDialog(page).count()).toBe(0));

    await selectionIs(page, '16 items selected · 31.0 GB');
    await eventually(async () =>
      expect(await page.getByRole('region', { name: 'Summary' }).innerText()).toContain('6 suggestions')
    );
    await button(page, 'Clean up…').click();
    expect(await dialog(page).getByRole('radio', { name: /Delete permanently/ }).isChecked()).toBe(true);
    await button(page, 'Cancel').click();

    await button(page, 'Settings').click();
    expect(await settingsDialog(page).getByRole('combobox', { name: 'Suggest items unused for' }).inputValue()).toBe('365');
  });

  it('shows a refused save inside the dialog and writes trash on Linux', async () => {
    const refusal = "Couldn't save settings: No space left on device";
    const page = await openPage({ bridge: linux({ fail: { save_settings: refusal } }), ready: resultsShown });
    await button(page, 'Settings').click();
    const box = settingsDialog(page);
    await box.getByRole('radio', { name: 'Move to trash (recommended)' }).waitFor();
    await box.getByRole('radio', { name: 'Delete permanently' }).check();
    await box.getByRole('alert').filter({ hasText: refusal }).waitFor();
    await snap(page, 'settings-refused');
  });

  it('keeps both of two quick changes while the first save is in flight', async () => {
    const page = await openPage({ bridge: linux({ delay: { save_settings: 250 } }), ready: resultsShown });
    await button(page, 'Settings').click();
    const box = settingsDialog(page);
    await box.getByRole('combobox', { name: 'Suggest items unused for' }).selectOption({ label: '1+ year' });
    await box.getByRole('radio', { name: 'Delete permanently' }).check();
    await eventually(async () => expect((await sentArgs(page, 'save_settings')).length).toBe(2));
    const [first, second] = await sentArgs(page, 'save_settings');
    expect(first?.['settings']).toEqual(settingsOf({ thresholdDays: 365 }));
    expect(second?.['settings']).toEqual(settingsOf({ thresholdDays: 365, deleteMode: 'permanent' }));
    await eventually(async () =>
      expect(await box.getByRole('combobox', { name: 'Suggest items unused for' }).inputValue()).toBe('365')
    );
    expect(await box.getByRole('radio', { name: 'Delete permanently' }).isChecked()).toBe(true);
  });

  it('lists hand-edited duplicates and shows an item again', async () => {
    const settings = settingsOf({
      roots: [`${home}/code`, `${home}/code`],
      ignored: ['sim:1CAEF3F6', 'sim:1CAEF3F6', 'runtime:com.apple.iOS-17-5', `${home}/old/node_modules`]
    });
    const page = await openPage({ bridge: linux({ settings }), ready: resultsShown });
    await button(page, 'Settings').click();
    const box = settingsDialog(page);
    await box.waitFor();
    expect(await box.getByText('~/code', { exact: true }).count()).toBe(2);
    expect(await box.getByText('Simulator 1CAEF3F6', { exact: true }).count()).toBe(2);
    await box.getByText('Simulator runtime com.apple.iOS-17-5', { exact: true }).waitFor();
    const folder = box.getByText('~/old/node_modules', { exact: true });
    expect(await folder.getAttribute('title')).toBe(`${home}/old/node_modules`);
    await box.getByText('Items you show again appear after the next scan.').waitFor();
    // Said outright: WebKit drops the list role of a list drawn without markers.
    for (const entry of ['~/code', 'Simulator 1CAEF3F6']) {
      expect(await box.getByRole('list').filter({ hasText: entry }).getAttribute('role')).toBe('list');
    }
    expect(await box.getByRole('button', { name: 'Show again' }).count()).toBe(4);
    await box.getByRole('button', { name: 'Show again' }).nth(3).click();
    await eventually(async () => expect(await folder.count()).toBe(0));
    const ignores = await sentArgs(page, 'ignore_item');
    expect(ignores).toEqual([{ id: `${home}/old/node_modules`, ignore: false }]);
  });
});

describe('focus after "Show again"', () => {
  it('goes to the next entry, and to the heading once the list is empty, by keyboard alone', async () => {
    const settings = settingsOf({ ignored: ['sim:AAA', 'sim:BBB', 'sim:CCC'] });
    const page = await openPage({ bridge: linux({ settings }), ready: resultsShown });
    await button(page, 'Settings').focus();
    await page.keyboard.press('Enter');
    const box = settingsDialog(page);
    await box.waitFor();
    const again = box.getByRole('button', { name: 'Show again' });
    const focusedLabel = () =>
      page.evaluate(() => {
        const active = document.activeElement;
        const by = active?.getAttribute('aria-describedby');
        return `${active?.tagName} ${by ? document.getElementById(by)?.textContent : active?.textContent}`;
      });

    // The middle entry: the one after it takes its place.
    await again.nth(1).focus();
    await page.keyboard.press('Enter');
    await eventually(async () => expect(await focusedLabel()).toBe('BUTTON Simulator CCC'));
    // The last entry: the one before it.
    await page.keyboard.press('Enter');
    await eventually(async () => expect(await focusedLabel()).toBe('BUTTON Simulator AAA'));
    // The only one left: the section's heading.
    await page.keyboard.press('Space');
    await eventually(async () => expect(await focusedLabel()).toBe('H3 Never suggested'));
    await box.getByText('Nothing hidden. Use “Never suggest this” on an item to hide it from future scans.').waitFor();
    // Tab goes on from there, inside the dialog.
    await page.keyboard.press('Tab');
    expect(await holdsFocus(box)).toBe(true);
    expect(await sentArgs(page, 'ignore_item')).toEqual([
      { id: 'sim:BBB', ignore: false },
      { id: 'sim:CCC', ignore: false },
      { id: 'sim:AAA', ignore: false }
    ]);
  });
});

describe('focus after a folder is removed in the settings', () => {
  it('goes to the next folder once the save is through', async () => {
    const settings = settingsOf({ roots: [`${home}/code`, `${home}/work`] });
    const page = await openPage({ bridge: linux({ settings, delay: { save_settings: 200 } }), ready: resultsShown });
    await button(page, 'Settings').click();
    const box = settingsDialog(page);
    await box.getByRole('button', { name: `Remove ${home}/code` }).focus();
    await page.keyboard.press('Enter');
    await box.getByRole('button', { name: `Remove ${home}/code` }).waitFor({ state: 'detached' });
    await eventually(async () =>
      expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe(`Remove ${home}/work`)
    );
  });
});

describe('dialog size', () => {
  it('is 560 px wide, or the window less 48 px in a narrow window', async () => {
    const page = await openPage({ ready: resultsShown });
    for (const [width, expected] of [[1280, 560], [600, 552]] as const) {
      await page.setViewportSize({ width, height: 700 });
      await button(page, 'Settings').click();
      const box = await settingsDialog(page).boundingBox();
      expect(box?.width, `window ${width} px`).toBe(expected);
      await page.keyboard.press('Escape');
      await eventually(async () => expect(await settingsDialog(page).count()).toBe(0));
    }
  });
});

describe('keyboard-only dialogs', () => {
  async function tabsStayInside(page: Page, box: ReturnType<typeof dialog>): Promise<void> {
    for (const key of ['Tab', 'Shift+Tab']) {
      for (let n = 0; n < 14; n += 1) {
        await page.keyboard.press(key);
        expect(await holdsFocus(box), `focus after ${n + 1} × ${key}`).toBe(true);
      }
    }
    // The page behind is inert: it cannot take focus either.
    await button(page, 'Rescan').focus();
    expect(await holdsFocus(box)).toBe(true);
  }

  it('keeps focus in the clean-up dialog, chooses by keys and returns focus on Escape', async () => {
    const page = await openPage({ ready: resultsShown });
    const opener = button(page, 'Clean up…');
    await opener.focus();
    await page.keyboard.press('Enter');
    const box = dialog(page);
    await box.waitFor();
    await eventually(async () => expect(await holdsFocus(box)).toBe(true));
    await tabsStayInside(page, box);

    await box.getByRole('radio', { name: /Move to Trash/ }).focus();
    await page.keyboard.press('ArrowDown');
    expect(await box.getByRole('radio', { name: /Delete permanently/ }).isChecked()).toBe(true);
    await button(page, 'Delete 31.0 GB').waitFor();

    await page.keyboard.press('Escape');
    await closed(page);
    await eventually(async () => expect(await opener.evaluate((el) => el === document.activeElement)).toBe(true));
  });

  it('keeps focus in the settings dialog and returns it to the gear', async () => {
    const page = await openPage({ ready: resultsShown });
    const gear = button(page, 'Settings');
    await gear.focus();
    await page.keyboard.press('Enter');
    const box = settingsDialog(page);
    await box.waitFor();
    await eventually(async () => expect(await holdsFocus(box)).toBe(true));
    await tabsStayInside(page, box);
    await page.keyboard.press('Escape');
    await eventually(async () => expect(await settingsDialog(page).count()).toBe(0));
    await eventually(async () => expect(await gear.evaluate((el) => el === document.activeElement)).toBe(true));
  });

  it('closes only the top dialog on Escape when the settings open over the clean-up', async () => {
    const page = await openPage({ ready: resultsShown });
    await button(page, 'Clean up…').click();
    await page.getByRole('dialog', { name: 'Clean up 16 items?' }).waitFor();
    await page.keyboard.press('Control+Comma');
    await settingsDialog(page).waitFor();
    await snap(page, 'settings-over-clean');
    await page.keyboard.press('Escape');
    await eventually(async () => expect(await settingsDialog(page).count()).toBe(0));
    expect(await page.getByRole('dialog', { name: 'Clean up 16 items?' }).isVisible()).toBe(true);
    await page.keyboard.press('Escape');
    await closed(page);
  });
});
