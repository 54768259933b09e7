// The page's frame in Chromium: start-up, the demo, onboarding, the scanning
// view, the shortcuts and the colour schemes.

import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { home, linux, scanSteps, settingsOf } from './fixtures';
import {
  button,
  eventually,
  openPage,
  resultsShown,
  seen,
  sent,
  sentArgs,
  settle,
  shown,
  snap,
  styleOf,
  summary
} from './harness';

const settingsDialog = (page: Page) => page.getByRole('dialog', { name: 'Settings' });
const onboardingHeading = 'Find the gigabytes your dev tools left behind';
const cancelNotice = 'Scan cancelled. Showing your previous results.';

// Light tokens of the text and of steps still to come.
const textColour = 'rgb(28, 28, 26)';
const faintColour = 'rgb(154, 154, 147)';

/** The focused element's accessible name (its label, else its text). */
const focusedName = (page: Page) =>
  page.evaluate(() => {
    const active = document.activeElement;
    return active?.getAttribute('aria-label') ?? active?.textContent?.trim() ?? '';
  });

describe('demo', () => {
  it('runs on sample data with the "Demo data" badge and the macOS tooltips', async () => {
    const page = await openPage({ ready: resultsShown });
    const badge = page.getByText('Demo data', { exact: true });
    expect(await badge.isVisible()).toBe(true);
    expect(await badge.getAttribute('title')).toBe('Running in a browser with sample data');
    expect(await button(page, 'Rescan').getAttribute('title')).toBe('Scan again (⌘R)');
    expect(await button(page, 'Settings').getAttribute('title')).toBe('Settings (⌘,)');
    expect(await summary(page).innerText()).toContain('of developer leftovers in 29 items');
    await snap(page, 'results');
  });

  it('serves the icon it links, as a plain web server would', async () => {
    const page = await openPage({ ready: resultsShown });
    const href = await page.locator('link[rel="icon"]').evaluate((link) => (link as HTMLLinkElement).href);
    expect(new URL(href).pathname).toBe('/favicon.png');
    const reply = await page.request.get(href);
    expect(reply.status()).toBe(200);
    // The test server answers a missing file with the page itself.
    const png = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    expect((await reply.body()).subarray(0, 8).equals(png)).toBe(true);
  });

  it('takes a new user from onboarding to the first scan', async () => {
    const page = await openPage({ query: '?onboarding&fast' });
    await seen(page, onboardingHeading);
    expect(await button(page, 'Settings').count()).toBe(0);
    expect(await page.getByRole('button', { name: /^(Scan|Rescan)$/ }).count()).toBe(1);
    await seen(page, 'Home folder (~)');
    await seen(page, /removed folders go to the Trash by default/);
    await seen(page, /macOS may ask to let Vantrel into folders like Documents/);
    await snap(page, 'onboarding');

    // The demo's picker answers ~/Work, which the home folder already holds.
    await button(page, 'Add folder…').click();
    await seen(page, '~/Work is already included.');
    await button(page, 'Remove /Users/you').click();
    await seen(page, 'No folders — only global caches and simulators will be checked.');
    await button(page, 'Add folder…').click();
    await seen(page, '~/Work');
    expect(await page.getByText('~/Work is already included.').count()).toBe(0);

    await button(page, 'Scan').click();
    await resultsShown(page);
    expect(await page.getByText(onboardingHeading).count()).toBe(0);
    expect(await button(page, 'Rescan').isEnabled()).toBe(true);
    expect(await button(page, 'Settings').isVisible()).toBe(true);
  });

  it('keeps the previous results when a scan is cancelled', async () => {
    const page = await openPage({ ready: resultsShown });
    await button(page, 'Rescan').click();
    await seen(page, 'Scanning…');
    await snap(page, 'scanning-demo');
    await button(page, 'Cancel').click();
    await resultsShown(page);
    const notice = page.getByRole('status').filter({ hasText: cancelNotice });
    await notice.waitFor();
    expect(await summary(page).innerText()).toContain('29 items');
    await snap(page, 'results-notice');
    await notice.getByRole('button', { name: 'Dismiss' }).click();
    await eventually(async () => expect(await page.getByText(cancelNotice).count()).toBe(0));
  });
});

describe('colour schemes', () => {
  it('follows the emulated light and dark preference', async () => {
    const page = await openPage({ ready: resultsShown });
    const body = page.locator('body');
    expect(await styleOf(body, 'background-color')).toBe('rgb(247, 247, 245)');
    await page.emulateMedia({ colorScheme: 'dark' });
    expect(await styleOf(body, 'background-color')).toBe('rgb(27, 27, 26)');
    expect(await styleOf(body, 'color')).toBe('rgb(236, 236, 232)');
    await page.emulateMedia({ colorScheme: 'light' });
    expect(await styleOf(body, 'background-color')).toBe('rgb(247, 247, 245)');
  });
});

describe('start-up', () => {
  it('shows the start-error view when get_state is refused', async () => {
    const text = "Couldn't read the settings folder: Permission denied";
    const page = await openPage({ bridge: linux({ fail: { get_state: text } }) });
    await seen(page, "Vantrel couldn't start");
    await seen(page, text);
    expect(await button(page, 'Scan').isVisible()).toBe(true);
    expect(await button(page, 'Settings').count()).toBe(0);
    await page.keyboard.press('Control+Comma');
    await settle(page);
    expect(await settingsDialog(page).count()).toBe(0);
    await snap(page, 'start-error');

    const reloaded = page.waitForEvent('load');
    await button(page, 'Try again').click();
    await reloaded;
    await seen(page, "Vantrel couldn't start");
    expect(await sent(page, 'get_state')).toBe(1);
  });

  it('offers no settings before the stored settings have loaded', async () => {
    const page = await openPage({ bridge: linux({ holdState: true }) });
    await page.getByRole('progressbar').first().waitFor();
    await snap(page, 'loading');
    await page.keyboard.press('Control+Comma');
    await settle(page);
    await page.evaluate(() => window.__testBridge.releaseState());
    await resultsShown(page);
    await settle(page);
    expect(await settingsDialog(page).count()).toBe(0);
  });

  it('shows a start-up warning on every first view', async () => {
    const warning = 'Your settings file was damaged, so Vantrel started with the default settings.';
    const cases = [
      { name: 'onboarding', settings: settingsOf({ onboarded: false }), scan: null },
      { name: 'ready', settings: settingsOf(), scan: null },
      { name: 'results', settings: settingsOf(), scan: linux().scan }
    ];
    for (const { name, settings, scan } of cases) {
      const page = await openPage({ bridge: linux({ settings, scan, warning }) });
      await shown(page, warning);
      expect(await page.getByText(warning).count(), name).toBe(1);
      await page.close();
    }
  });
});

describe('onboarding', () => {
  const newUser = () => linux({ settings: settingsOf({ onboarded: false, roots: [] }), scan: null });

  it('writes trash and leaves out the macOS sentence on Linux', async () => {
    const page = await openPage({ bridge: newUser() });
    await seen(page, onboardingHeading);
    await seen(page, /removed folders go to the trash by default/);
    expect(await page.getByText(/macOS may ask/).count()).toBe(0);
    await seen(page, 'Home folder (~)');
  });

  it('lists a hand-edited duplicate root twice and saves the list as shown', async () => {
    const roots = [`${home}/code`, `${home}/code`];
    const page = await openPage({ bridge: linux({ settings: settingsOf({ onboarded: false, roots }), scan: null }) });
    await seen(page, onboardingHeading);
    expect(await page.getByText('~/code', { exact: true }).count()).toBe(2);
    expect(await button(page, `Remove ${home}/code`).count()).toBe(2);
    await button(page, 'Scan').click();
    await resultsShown(page);
    const [saved] = await sentArgs(page, 'save_settings');
    expect(saved?.['settings']).toEqual(settingsOf({ onboarded: true, roots }));
  });

  it('shows a refused save and starts no scan', async () => {
    const refusal = `${home} is too broad. Choose a more specific folder.`;
    const page = await openPage({ bridge: { ...newUser(), fail: { save_settings: refusal } } });
    await seen(page, onboardingHeading);
    await button(page, 'Scan').click();
    await shown(page, refusal);
    expect(await page.getByText(onboardingHeading).isVisible()).toBe(true);
    expect(await sent(page, 'save_settings')).toBe(1);
    expect(await sent(page, 'start_scan')).toBe(0);
    await snap(page, 'onboarding-refused');
  });

  it('keeps the edited list through saves of the threshold, the removal mode and the hidden items', async () => {
    const page = await openPage({
      bridge: { ...newUser(), settings: settingsOf({ onboarded: false, roots: [], ignored: ['sim:ABC'] }), pick: `${home}/Work` }
    });
    await seen(page, onboardingHeading);
    await button(page, `Remove ${home}`).click();
    await button(page, 'Add folder…').click();
    await seen(page, '~/Work');

    await page.keyboard.press('Control+Comma');
    const box = settingsDialog(page);
    await box.getByRole('combobox', { name: 'Suggest items unused for' }).selectOption({ label: '3+ months' });
    await box.getByRole('radio', { name: 'Delete permanently' }).check();
    await box.getByRole('button', { name: 'Show again' }).click();
    await eventually(async () => expect(await sent(page, 'ignore_item')).toBe(1));
    await eventually(async () => expect(await sent(page, 'save_settings')).toBe(2));
    await box.getByRole('button', { name: 'Done' }).click();
    await eventually(async () => expect(await settingsDialog(page).count()).toBe(0));

    expect(await button(page, `Remove ${home}/Work`).count()).toBe(1);
    expect(await button(page, `Remove ${home}`).count()).toBe(0);
    await button(page, 'Scan').click();
    await resultsShown(page);
    const saved = (await sentArgs(page, 'save_settings')).at(-1)?.['settings'];
    expect(saved).toEqual(
      settingsOf({ onboarded: true, roots: [`${home}/Work`], thresholdDays: 90, deleteMode: 'permanent' })
    );
  });

  it('sets the list again when a save changes the roots, even to what the list started from', async () => {
    // The stored roots are empty, so the list starts with the home folder.
    for (const picked of ['/srv/code', home]) {
      const page = await openPage({ bridge: { ...newUser(), pick: `${home}/Work` } });
      await seen(page, onboardingHeading);
      await button(page, `Remove ${home}`).click();
      await button(page, 'Add folder…').click();
      await seen(page, '~/Work');

      await page.evaluate((path) => (window.__testBridge.config.pick = path), picked);
      await page.keyboard.press('Control+Comma');
      const box = settingsDialog(page);
      await box.getByRole('button', { name: 'Add folder…' }).click();
      await box.getByRole('button', { name: `Remove ${picked}` }).waitFor();
      await page.keyboard.press('Escape');
      await eventually(async () => expect(await settingsDialog(page).count()).toBe(0));

      expect(await button(page, `Remove ${picked}`).count(), picked).toBe(1);
      expect(await button(page, `Remove ${home}/Work`).count(), picked).toBe(0);
      await button(page, 'Scan').click();
      await resultsShown(page);
      const saved = (await sentArgs(page, 'save_settings')).at(-1)?.['settings'];
      expect(saved, picked).toEqual(settingsOf({ onboarded: true, roots: [picked] }));
      await page.close();
    }
  });

  it('hands focus to the next folder, then to "Add folder…", as rows are removed by keyboard', async () => {
    const roots = [`${home}/code`, `${home}/work`];
    const page = await openPage({ bridge: linux({ settings: settingsOf({ onboarded: false, roots }), scan: null }) });
    await seen(page, onboardingHeading);
    await button(page, `Remove ${home}/code`).focus();
    await page.keyboard.press('Enter');
    await eventually(async () => expect(await focusedName(page)).toBe(`Remove ${home}/work`));
    await page.keyboard.press('Enter');
    await seen(page, 'No folders — only global caches and simulators will be checked.');
    await eventually(async () => expect(await focusedName(page)).toBe('Add folder…'));
  });

  it('saves once and starts one scan on a double click of "Scan"', async () => {
    const page = await openPage({ bridge: { ...newUser(), delay: { save_settings: 300 } } });
    await seen(page, onboardingHeading);
    await button(page, 'Scan').dblclick();
    await resultsShown(page);
    expect(await sent(page, 'save_settings')).toBe(1);
    expect(await sent(page, 'start_scan')).toBe(1);
    const [saved] = await sentArgs(page, 'save_settings');
    expect(saved?.['settings']).toEqual(settingsOf({ onboarded: true, roots: [home] }));
  });
});

describe('scanning view', () => {
  it('moves through its steps and counters with the progress messages', async () => {
    const roots = [home, '/mnt/work'];
    const page = await openPage({
      bridge: linux({ settings: settingsOf({ roots }), holdScan: true, hold: ['cancel'] }),
      ready: resultsShown
    });
    await button(page, 'Rescan').click();
    await seen(page, 'Scanning…');
    expect(await page.getByRole('status').filter({ hasText: 'Scanning…' }).count()).toBe(1);
    expect(await button(page, 'Rescan').isDisabled()).toBe(true);
    await seen(page, 'Searching ~, /mnt/work. Nothing is changed while scanning; you can keep working.');
    const step = (label: string) => page.getByText(label, { exact: true });
    const projects = step('Searching your folders for projects');
    const caches = step('Checking package and build caches');
    const measuring = step('Measuring sizes');
    expect(await styleOf(projects, 'color')).toBe(textColour);
    expect(await styleOf(caches, 'color')).toBe(faintColour);
    expect(await page.getByText(/folders · .* found/).count()).toBe(0);

    const [first, second, , last] = scanSteps();
    await page.evaluate((message) => window.__testBridge.progress(message), first);
    await seen(page, '120 folders · 1 found');
    const path = page.getByText('~/code/shop/src', { exact: true });
    expect(await path.getAttribute('title')).toBe(`${home}/code/shop/src`);

    await page.evaluate((message) => window.__testBridge.progress(message), second);
    await seen(page, '1,234 folders · 5 found');
    expect(await styleOf(caches, 'color')).toBe(textColour);
    expect(await styleOf(measuring, 'color')).toBe(faintColour);
    expect(await page.getByText(/^\d+ of \d+$/).count()).toBe(0);

    await page.evaluate((message) => window.__testBridge.progress(message), last);
    await seen(page, '3 of 5');
    await seen(page, '1,234 folders · 5 found');
    expect(await styleOf(measuring, 'color')).toBe(textColour);
    await page.evaluate(
      (message) => window.__testBridge.progress(message),
      { ...last, measured: 1234, toMeasure: 2000 }
    );
    await seen(page, '1234 of 2000');
    await snap(page, 'scanning');

    await button(page, 'Cancel').click();
    const stopping = button(page, 'Stopping…');
    await stopping.waitFor();
    expect(await stopping.isDisabled()).toBe(true);
    await page.evaluate(() => window.__testBridge.release('cancel'));
    await resultsShown(page);
    await shown(page, cancelNotice);
    expect(await sent(page, 'cancel')).toBe(1);
  });

  it('shows "Scan cancelled." on the ready view when there were no results before', async () => {
    const page = await openPage({ bridge: linux({ scan: null, holdScan: true }) });
    await button(page, 'Scan now').click();
    await button(page, 'Cancel').click();
    await seen(page, 'Ready when you are');
    await shown(page, 'Scan cancelled.');
    expect(await page.getByText(cancelNotice).count()).toBe(0);
  });

  it('names "no folders" without roots and blanks the path before the first message', async () => {
    const page = await openPage({
      bridge: linux({ settings: settingsOf({ roots: [] }), holdScan: true }),
      ready: resultsShown
    });
    await button(page, 'Rescan').click();
    await seen(page, 'Searching no folders. Nothing is changed while scanning; you can keep working.');
    expect(await page.getByText('~/code/shop/src').count()).toBe(0);
    await page.evaluate(() => window.__testBridge.finishScan());
    await resultsShown(page);
  });
});

describe('failed scans', () => {
  const busy = 'Vantrel is already scanning or cleaning.';

  it('shows the refusal above "Scan now" on the ready view', async () => {
    const page = await openPage({ bridge: linux({ scan: null, fail: { start_scan: busy } }) });
    await seen(page, 'Ready when you are');
    await snap(page, 'ready');
    await button(page, 'Scan now').click();
    const alert = page.getByRole('alert').filter({ hasText: busy });
    await alert.waitFor();
    expect(await button(page, 'Scan now').isVisible()).toBe(true);
    await snap(page, 'ready-error');
  });

  it('shows the refusal in the results with "Try again"', async () => {
    const page = await openPage({ bridge: linux({ fail: { start_scan: busy } }), ready: resultsShown });
    await button(page, 'Rescan').click();
    const alert = page.getByRole('alert').filter({ hasText: busy });
    await alert.waitFor();
    await snap(page, 'results-error');
    await page.evaluate(() => (window.__testBridge.config.fail['start_scan'] = undefined));
    await alert.getByRole('button', { name: 'Try again' }).click();
    await eventually(async () => expect(await page.getByText(busy).count()).toBe(0));
    expect(await sent(page, 'start_scan')).toBe(2);
  });
});

describe('keyboard shortcuts on Linux', () => {
  it('scans with Ctrl+R and opens the settings with Ctrl+,', async () => {
    const page = await openPage({ bridge: linux({ holdScan: true }), ready: resultsShown });
    expect(await button(page, 'Rescan').getAttribute('title')).toBe('Scan again (Ctrl+R)');
    expect(await button(page, 'Settings').getAttribute('title')).toBe('Settings (Ctrl+,)');

    // The Meta key belongs to the desktop on Linux.
    await page.keyboard.press('Meta+KeyR');
    await settle(page);
    expect(await sent(page, 'start_scan')).toBe(0);

    await page.keyboard.press('Control+KeyR');
    await seen(page, 'Scanning…');
    // A second press while the scan runs starts nothing.
    await page.keyboard.press('Control+KeyR');
    await settle(page);
    expect(await sent(page, 'start_scan')).toBe(1);

    await page.keyboard.press('Control+Comma');
    await settingsDialog(page).waitFor();
    await page.keyboard.press('Escape');
    await eventually(async () => expect(await settingsDialog(page).count()).toBe(0));

    await page.evaluate(() => window.__testBridge.finishScan());
    await resultsShown(page);
    expect(await page.getByText('Scanning…').count()).toBe(0);
  });

  it('goes by the physical key, whatever the layout or Caps Lock', async () => {
    const page = await openPage({ bridge: linux(), ready: resultsShown });
    // A Cyrillic layout gives "к" on the R key; Caps Lock gives "R" and "<" on the comma key here.
    for (const [key, code] of [['к', 'KeyR'], ['R', 'KeyR']] as const) {
      const before = await sent(page, 'start_scan');
      await page.evaluate(
        ([k, c]) => window.dispatchEvent(new KeyboardEvent('keydown', { key: k, code: c, ctrlKey: true, bubbles: true })),
        [key, code] as const
      );
      await eventually(async () => expect(await sent(page, 'start_scan'), key).toBe(before + 1));
      await resultsShown(page);
    }
    await page.evaluate(() =>
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'б', code: 'Comma', ctrlKey: true, bubbles: true }))
    );
    await settingsDialog(page).waitFor();
  });

  it('starts no scan with Ctrl+R during onboarding, where Ctrl+, still opens the settings', async () => {
    const page = await openPage({
      bridge: linux({ settings: settingsOf({ onboarded: false }), scan: null })
    });
    await seen(page, onboardingHeading);
    await page.keyboard.press('Control+KeyR');
    await settle(page);
    expect(await sent(page, 'start_scan')).toBe(0);
    expect(await page.getByText(onboardingHeading).isVisible()).toBe(true);
    await page.keyboard.press('Control+Comma');
    await settingsDialog(page).waitFor();
  });

  it('starts no scan with Ctrl+R while the clean-up dialog is open', async () => {
    const page = await openPage({ bridge: linux(), ready: resultsShown });
    await button(page, 'Clean up…').click();
    const dialog = page.getByRole('dialog');
    await dialog.waitFor();
    await page.keyboard.press('Control+KeyR');
    await settle(page);
    expect(await sent(page, 'start_scan')).toBe(0);
    expect(await dialog.isVisible()).toBe(true);
  });
});
