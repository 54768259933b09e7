// Names the file system allows and a page may mishandle: a 4,000-character
// path, markup characters, a newline, right-to-left text and U+FFFD, in a
// small window.

import { describe, expect, it } from 'vitest';
import { home, item, linux, scanOf } from './fixtures';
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
});
