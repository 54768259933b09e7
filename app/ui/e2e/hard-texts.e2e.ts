// Names the file system allows and a page may mishandle: a 4,000-character
// path, markup characters, a newline, right-to-left text and U+FFFD, in a
// small window.

import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { home, item, linux, scanOf, settingsOf } from './fixtures';
import { button, openPage, resultsShown, seen, snap } from './harness';

const longPath = (() => {
  let path = `${home}/code`;
  for (let n = 0; path.length < 3_987; n += 1) path += `/nested-folder-${n % 10}`;
  return `${path.slice(0, 3_987)}/node_modules`;
})();
const markupTitle = '<img src=x onerror="window.__injected=1">';
const markupSubtitle = '<b>not bold</b> & <i>not italic</i>';
const newlineTitle = 'first line\nsecond line';
const rtlTitle = 'مشروع تجريبي';
const replacementTitle = 'bad\uFFFDname';

const hardItems = () => [
  item({ group: 'projects', kind: 'node_modules', title: 'deep', subtitle: 'Node.js dependencies',
    path: longPath, gb: 3, ageDays: 90, safety: 'rebuild' }),
  item({ group: 'projects', kind: 'node_modules', title: newlineTitle, subtitle: 'Node.js dependencies',
    path: `${home}/code/first line\nsecond line/node_modules`, gb: 2, ageDays: 90, safety: 'rebuild' }),
  item({ group: 'projects', kind: 'node_modules', title: rtlTitle, subtitle: 'Node.js dependencies',
    path: `${home}/code/${rtlTitle}/node_modules`, gb: 1.5, ageDays: 90, safety: 'rebuild' }),
  item({ group: 'projects', kind: 'cargo-target', title: replacementTitle, subtitle: 'Rust build output',
    path: `${home}/code/${replacementTitle}/target`, gb: 1, ageDays: 90, safety: 'rebuild' }),
  item({ group: 'caches', kind: 'npm', title: markupTitle, subtitle: markupSubtitle,
    path: `${home}/.cache/<script>alert(1)</script>`, gb: 0.5, ageDays: 90, safety: 'safe' })
];

describe('hard texts in a 720 × 480 window', () => {
  it('keeps every row inside the window and every text as text', async () => {
    expect(longPath.length).toBe(4_000);
    const items = hardItems();
    const page = await openPage({
      bridge: linux({ scan: scanOf(items) }),
      viewport: { width: 720, height: 480 },
      ready: resultsShown
    });

    // Nothing was taken as markup.
    expect(await page.evaluate(() => 'injected' in window || '__injected' in window)).toBe(false);
    for (const text of [markupTitle, markupSubtitle]) {
      const holder = page.getByText(text, { exact: true }).first();
      await holder.waitFor({ state: 'attached' });
      expect(await holder.evaluate((element) => element.children.length), text).toBe(0);
    }
    expect(await page.getByRole('img').count()).toBe(0);
    await page.getByText(rtlTitle).first().waitFor();
    await page.getByText(replacementTitle).first().waitFor();

    // No row pushes the page sideways.
    const main = page.getByRole('main');
    const overflow = await main.evaluate((element) => ({
      area: element.scrollWidth - element.clientWidth,
      page: document.documentElement.scrollWidth - window.innerWidth
    }));
    expect(overflow).toEqual({ area: 0, page: 0 });
    for (const { title, subtitle } of items) {
      const box = await page.getByRole('checkbox', { name: `Select ${title} ${subtitle}`, exact: true }).boundingBox();
      const name = await page.getByRole('button', { name: title.split('\n')[0] ?? title }).first().boundingBox();
      expect(box, title).not.toBeNull();
      expect((name?.x ?? 0) + (name?.width ?? 0), title).toBeLessThanOrEqual(720);
    }

    // One line per row whatever the name holds: the newline name is as tall as a plain one.
    const plain = await page.getByRole('button', { name: /^deep/ }).boundingBox();
    const twoLines = await page.getByRole('button', { name: /^first line/ }).boundingBox();
    expect(twoLines?.height).toBe(plain?.height);

    // The sizes line up in their column whatever the names' direction.
    const rights: number[] = [];
    for (const size of ['3.0 GB', '2.0 GB', '1.5 GB', '1.0 GB']) {
      const box = await page.getByText(size, { exact: true }).boundingBox();
      rights.push((box?.x ?? 0) + (box?.width ?? 0));
    }
    expect(new Set(rights.map(Math.round)).size).toBe(1);

    // The tooltips hold the whole text; the cut line ends in an ellipsis.
    for (const { path } of items) {
      const holder = page.getByTitle(path, { exact: true });
      expect(await holder.count(), path.slice(0, 60)).toBeGreaterThan(0);
      expect(await holder.first().getAttribute('title')).toBe(path);
    }
    const cut = await page.getByTitle(longPath, { exact: true }).first().evaluate((element) => ({
      cut: element.scrollWidth > element.clientWidth,
      overflow: getComputedStyle(element).textOverflow
    }));
    expect(cut).toEqual({ cut: true, overflow: 'ellipsis' });
    await page.getByRole('checkbox', { name: `Select ${markupTitle} ${markupSubtitle}` }).scrollIntoViewIfNeeded();
    await snap(page, 'hard-texts');

    // The details break the long path instead of widening the page.
    await page.getByRole('button', { name: /^deep/ }).click();
    await page.getByText(longPath, { exact: true }).waitFor();
    const detail = await page.getByText(longPath, { exact: true }).boundingBox();
    expect((detail?.x ?? 0) + (detail?.width ?? 0)).toBeLessThanOrEqual(720);
    expect(await main.evaluate((element) => element.scrollWidth - element.clientWidth)).toBe(0);
    await snap(page, 'hard-texts-details');

    // The clean-up dialog shows the names as text too.
    await button(page, 'Clean up…').click();
    await page.getByRole('dialog').waitFor();
    expect(await page.evaluate(() => '__injected' in window)).toBe(false);
    await snap(page, 'hard-texts-clean');
  });

  it('cuts a long project title before the folder name, which stays whole', async () => {
    const title = `a-project-whose-name-goes-on-${'and-on-'.repeat(20)}end`;
    const long = item({ group: 'projects', kind: 'node_modules', title, subtitle: 'Node.js dependencies',
      path: `${home}/code/${title}/node_modules`, gb: 1, ageDays: 90, safety: 'rebuild' });
    const page = await openPage({
      bridge: linux({ scan: scanOf([long]) }),
      viewport: { width: 720, height: 480 },
      ready: resultsShown
    });
    const name = await page.getByRole('button', { name: /^a-project-whose-name/ }).boundingBox();
    const measure = (text: string) =>
      page.getByText(text, { exact: true }).first().evaluate((element) => {
        const box = element.getBoundingClientRect();
        return {
          cut: element.scrollWidth > element.clientWidth,
          right: box.right,
          overflow: getComputedStyle(element).textOverflow
        };
      });
    const shownTitle = await measure(title);
    const folder = await measure('node_modules');
    expect(shownTitle.cut).toBe(true);
    expect(shownTitle.overflow).toBe('ellipsis');
    expect(folder.cut).toBe(false);
    expect(folder.right).toBeLessThanOrEqual((name?.x ?? 0) + (name?.width ?? 0) + 0.5);
    expect(shownTitle.right).toBeLessThan(folder.right);
    await snap(page, 'long-title');
  });

  it('gives a long folder name its own ellipsis and leaves the title a readable share', async () => {
    const folder = 'some-unusually-long-build-output-folder-name-here';
    const project = `a-project-whose-name-goes-on-${'and-on-'.repeat(8)}end`;
    const cases = [
      // [title, folder, title cut, folder cut]
      [project, folder, true, true],
      ['web', folder, false, true],
      [project, 'node_modules', true, false]
    ] as const;
    const items = cases.map(([title, name], n) =>
      item({ group: 'projects', kind: 'node_modules', title, subtitle: `case ${n}`,
        path: `${home}/code/${title}/${name}`, gb: 3 - n, ageDays: 90, safety: 'rebuild' })
    );
    const page = await openPage({
      bridge: linux({ scan: scanOf(items) }),
      viewport: { width: 720, height: 480 },
      ready: resultsShown
    });
    for (const [n, [title, name, titleCut, folderCut]] of cases.entries()) {
      const box = page.getByRole('checkbox', { name: `Select ${title} case ${n}` });
      const row = page.getByRole('listitem').filter({ has: box });
      const button = await row.getByRole('button').first().boundingBox();
      const measure = (text: string) =>
        row.getByText(text, { exact: true }).evaluate((element) => {
          const box = element.getBoundingClientRect();
          return { cut: element.scrollWidth > element.clientWidth, width: box.width, right: box.right,
            overflow: getComputedStyle(element).textOverflow };
        });
      const shownTitle = await measure(title);
      const shownFolder = await measure(name);
      const column = button?.width ?? 0;
      expect([shownTitle.cut, shownFolder.cut], `case ${n}`).toEqual([titleCut, folderCut]);
      expect([shownTitle.overflow, shownFolder.overflow]).toEqual(['ellipsis', 'ellipsis']);
      // Cut or not, neither runs past the name button, and a cut title keeps
      // at least a third of it.
      expect(shownFolder.right, `case ${n}`).toBeLessThanOrEqual((button?.x ?? 0) + column + 0.5);
      if (titleCut) expect(shownTitle.width, `case ${n}`).toBeGreaterThan(column / 3);
    }
    await snap(page, 'long-folder');
  });
});

// Direction controls would let a name show as another one ("evil" drawn as
// "live"): wherever the page shows a name, path or note from the system,
// they are written out as code points.
describe('direction controls', () => {
  const odd = 'evil\u202Eexe\u2066.txt\u061C';
  const oddShown = 'evil⟨U+202E⟩exe⟨U+2066⟩.txt⟨U+061C⟩';

  /** Every shown text, tooltip and accessible name that still holds a direction control. */
  async function rawControls(page: Page): Promise<string[]> {
    return page.evaluate(() => {
      const controls = /[\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/;
      const found: string[] = [];
      if (controls.test(document.body.innerText)) found.push(`text: ${document.body.innerText}`);
      for (const element of document.querySelectorAll('[title], [aria-label]')) {
        for (const name of ['title', 'aria-label']) {
          const value = element.getAttribute(name);
          if (value && controls.test(value)) found.push(`${name}: ${value}`);
        }
      }
      return found;
    });
  }

  /** The place shows the written-out name and nothing on the page holds a raw control. */
  async function writtenOut(page: Page, place: string, text: string | RegExp): Promise<void> {
    await page.getByText(text).first().waitFor();
    expect(await rawControls(page), place).toEqual([]);
  }

  it('writes them out in every place a name, path or note is shown', async () => {
    const review = item({ group: 'projects', kind: 'gradle-build', title: `app ${odd}`, subtitle: 'Gradle build output',
      path: `${home}/code/${odd}/build`, gb: 2, ageDays: 90, safety: 'review',
      notes: [`The folder ${odd} isn't in .gitignore.`] });
    const cache = item({ group: 'caches', kind: 'pip', title: `cache ${odd}`, subtitle: 'pip cache',
      path: `${home}/.cache/${odd}`, gb: 1, ageDays: 90, safety: 'safe' });
    const page = await openPage({
      bridge: linux({
        settings: settingsOf({ roots: [`${home}/code/${odd}`], ignored: [`sim:${odd}`, `${home}/old/${odd}`] }),
        scan: scanOf([review, cache], {
          warnings: [`${home}/gone/${odd} doesn't exist.`],
          unreadable: [`${home}/${odd}/private`],
          unreadableCount: 1
        }),
        cleanStepMs: 1_500,
        holdScan: true,
        scanSteps: [{ phase: 'projects', folders: 10, found: 0, measured: 0, toMeasure: 0, current: `${home}/code/${odd}/src` }]
      }),
      ready: resultsShown
    });

    // Rows, the scan's warning and the unreadable list.
    await writtenOut(page, 'rows', `app ${oddShown}`);
    await writtenOut(page, 'warning', `${home}/gone/${oddShown} doesn't exist.`);
    await button(page, 'Show').click();
    await writtenOut(page, 'unreadable list', `~/${oddShown}/private`);

    // The details' path and note.
    await page.getByRole('button', { name: new RegExp(`^app evil`) }).click();
    await writtenOut(page, "details' note", `The folder ${oddShown} isn't in .gitignore.`);
    await writtenOut(page, "details' path", `${home}/code/${oddShown}/build`);

    // The notice of a hidden item.
    await page.getByRole('button', { name: new RegExp(`^cache evil`) }).click();
    await page.getByRole('region', { name: 'Caches' }).getByRole('button', { name: 'Never suggest this' }).click();
    await writtenOut(page, 'notice', `"cache ${oddShown}" won't be shown again. You can undo this in Settings.`);

    // The clean-up dialog's review note and its running line.
    await page.getByRole('checkbox', { name: new RegExp('^Select app evil') }).check();
    await button(page, 'Clean up…').click();
    await writtenOut(page, 'review note', `Gradle build output — The folder ${oddShown} isn't in .gitignore.`);
    await page.getByRole('checkbox', { name: /^I've checked the 1 item marked Review/ }).check();
    await button(page, 'Move to trash').click();
    await writtenOut(page, 'running line', `1 of 1: app ${oddShown}`);
    await button(page, 'Done').click();

    // The settings' folder list and "Never suggested" list.
    await button(page, 'Settings').click();
    await writtenOut(page, 'settings folder list', `~/code/${oddShown}`);
    await writtenOut(page, 'never suggested, simulator', `Simulator ${oddShown}`);
    await writtenOut(page, 'never suggested, folder', `~/old/${oddShown}`);
    await writtenOut(page, 'never suggested, hidden now', `~/.cache/${oddShown}`);
    await page.keyboard.press('Escape');

    // The scanning view's path line and roots line.
    await button(page, 'Rescan').click();
    await writtenOut(page, 'scanning roots', `Searching ~/code/${oddShown}. Nothing is changed while scanning; you can keep working.`);
    await writtenOut(page, 'scanning path', `~/code/${oddShown}/src`);
    await page.evaluate(() => window.__testBridge.finishScan());
    await resultsShown(page);
  });

  it('writes them out in the onboarding list', async () => {
    const page = await openPage({
      bridge: linux({ settings: settingsOf({ onboarded: false, roots: [`/mnt/${odd}`] }), scan: null })
    });
    await writtenOut(page, 'onboarding list', `/mnt/${oddShown}`);
  });
});

describe('ages in the narrow column', () => {
  it('keeps each age whole on one line at 860 px and below, clear of the badge', async () => {
    const ages = [['17 months ago', 520], ['24 months ago', 729], ['13 days ago', 13], ['Yesterday', 1]] as const;
    const items = ages.map(([, ageDays], n) =>
      item({ group: 'projects', kind: 'node_modules', title: `app-${n}`, subtitle: 'Node.js dependencies',
        path: `${home}/code/app-${n}/node_modules`, gb: 1 + n, ageDays, safety: 'rebuild' })
    );
    const page = await openPage({ bridge: linux({ scan: scanOf(items) }), ready: resultsShown });
    for (const width of [860, 720]) {
      await page.setViewportSize({ width, height: 800 });
      for (const [n, [text]] of ages.entries()) {
        const row = page.getByRole('listitem').filter({
          has: page.getByRole('checkbox', { name: `Select app-${n} Node.js dependencies` })
        });
        const age = await row.getByText(text, { exact: true }).evaluate((element) => {
          const range = document.createRange();
          range.selectNodeContents(element);
          const box = range.getBoundingClientRect();
          return { lines: Math.round(box.height / Number.parseFloat(getComputedStyle(element).lineHeight)),
            right: box.right };
        });
        const badge = await row.getByText('Rebuild', { exact: true }).boundingBox();
        expect(age.lines, `${text} at ${width} px`).toBe(1);
        expect(age.right, `${text} at ${width} px`).toBeLessThan(badge?.x ?? 0);
      }
      if (width === 720) await snap(page, 'results-ages-720');
    }
  });
});
