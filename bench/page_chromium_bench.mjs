#!/usr/bin/env node
// Figures of the results page with 2,029 items in three groups in headless
// Chromium.
//
//     scripts/build-ui.sh build/page/ui
//     node bench/page_chromium_bench.mjs build/page/ui/build [RUNS]
//
// The built page runs on the browser tests' test bridge (app/ui/e2e/
// test-bridge.js) with a stored scan of the same 2,029 items as
// page_window_bench.py (2,011 projects, 12 caches, 6 simulators), in a
// 1040 x 720 viewport (the window's size). Every figure is measured in three
// states of the list: fresh (just loaded), after scrolling through every row
// and back to the top, and after tabbing through every row from "Select all
// in Projects" to "Clean up…". The input is a real one (mouse clicks, key
// presses) except for the sort, whose select is set in the page; each figure
// runs from the input's event to the frame after it (bench/
// page_bench_probe.js), median of RUNS (default 5). The sort and the filter
// start from a page loaded and brought into its state anew. Prints a table;
// asserts nothing.

import { createReadStream, readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { dirname, extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromiumOptions } from '../app/ui/e2e/chromium.js';

const here = dirname(fileURLToPath(import.meta.url));
const ui = join(here, '..', 'app', 'ui');
const { chromium } = createRequire(join(ui, 'package.json'))('playwright-core');

// As the demo's many switch: three groups, the projects long enough to be
// drawn in part, the caches and devices short, below them.
const PROJECTS = 2011;
const CACHES = 12;
const DEVICES = 6;
const ITEMS = PROJECTS + CACHES + DEVICES;
const home = '/home/dev';

// Runs in the page, so the fixture costs no script text to parse.
function fixtureScan(counts, home) {
  const now = 1_780_000_000;
  const items = [];
  const add = (fields) =>
    items.push({ notes: [], inUse: false, orphaned: false, action: { type: 'remove', paths: [fields.path] }, ...fields });
  for (let i = 0; i < counts.projects; i += 1) {
    const path = `${home}/code/p${i}/node_modules`;
    add({
      id: path, group: 'projects', kind: 'node_modules', title: `project-${i}`,
      subtitle: 'Node.js dependencies', path, bytes: 50_000_000 + (i % 50) * 10_000_000,
      files: 1000 + i, lastUsed: now - (i % 400) * 86_400, safety: 'rebuild',
      restore: 'Run npm install.'
    });
  }
  for (let i = 0; i < counts.caches; i += 1) {
    const path = `${home}/.cache/tool-${i}`;
    add({
      id: path, group: 'caches', kind: 'npm', title: `cache-${i}`, subtitle: 'Package cache', path,
      bytes: 1_000_000_000 + i * 100_000_000, files: 5000 + i, lastUsed: now - (i * 30) * 86_400,
      safety: 'safe', restore: 'Downloaded again when needed.'
    });
  }
  for (let i = 0; i < counts.devices; i += 1) {
    const udid = `00000000-0000-0000-0000-00000000000${i}`;
    add({
      id: `sim:${udid}`, group: 'devices', kind: 'ios-simulator', title: `simulator-${i}`,
      subtitle: 'iOS simulator', path: `${home}/Library/Developer/CoreSimulator/Devices/${udid}`,
      bytes: 2_000_000_000 + i * 100_000_000, files: 9000 + i, lastUsed: now - (i * 60) * 86_400,
      safety: 'review', restore: 'Create it again in Xcode.',
      notes: ['Holds the apps and data installed on this simulator.'], action: { type: 'simulator', udid }
    });
  }
  return {
    startedAt: now - 20, finishedAt: now - 10, roots: [home], items, unreadable: [],
    unreadableCount: 0, warnings: [], cancelled: false
  };
}

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.svg': 'image/svg+xml'
};

/** The built page on 127.0.0.1; any other path answers index.html. */
function serve(root) {
  const base = normalize(resolve(root));
  const server = createServer((request, response) => {
    const path = normalize(join(base, new URL(request.url ?? '/', 'http://x').pathname));
    let file = join(base, 'index.html');
    try {
      if ((path === base || path.startsWith(base + sep)) && statSync(path).isFile()) file = path;
    } catch {
      // Not a file: the page itself.
    }
    response.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
    createReadStream(file).pipe(response);
  });
  return new Promise((done) =>
    server.listen(0, '127.0.0.1', () => done({ server, url: `http://127.0.0.1:${server.address().port}/` }))
  );
}

// In the page: when the first row is there, the time after the frame that
// shows it, from the start of the navigation.
const watchRows = `(() => {
  const check = () => document.querySelector('input[aria-label^="Select project-"]')
    ? setTimeout(() => (window.__rowsAt = performance.now()), 0)
    : requestAnimationFrame(check);
  requestAnimationFrame(check);
})();`;

// The projects' title, two stops a row, the other groups' select-all and
// title and two stops a row, then "Clean up…".
const TABS = 1 + 2 * PROJECTS + (2 + 2 * CACHES) + (2 + 2 * DEVICES) + 1;

/** Runs `input` with the clock armed on the next `type` event; answers the figure. */
async function timed(page, type, input, until) {
  await page.evaluate(() => window.__bench.quiet());
  await page.evaluate(([t, u]) => window.__bench.arm(t, u), [type, until ?? null]);
  await input();
  return page.evaluate(() => window.__bench.result());
}

/** A real click in the middle of the element `find` answers, scrolled to the middle of the view. */
async function clickOn(page, find) {
  const point = await page.evaluate((source) => {
    const element = new Function(`return ${source}`)();
    element.scrollIntoView({ block: 'center' });
    const box = element.getBoundingClientRect();
    return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
  }, find);
  await page.evaluate(() => window.__bench.quiet());
  return () => page.mouse.click(point.x, point.y);
}

/** Focuses the element `find` answers; the returned input presses `key`. */
async function keyOn(page, find, key) {
  await page.evaluate((source) => new Function(`return ${source}`)().focus(), find);
  return () => page.keyboard.press(key);
}

const named = (name) => `window.__bench.find(${JSON.stringify(name)})`;

async function load(page, url, first) {
  if (first) await page.goto(url);
  else await page.reload();
  await page.waitForFunction(() => window.__rowsAt !== undefined);
  return page.evaluate(() => [window.__rowsAt, window.__testBridge.stateRepliedAt]);
}

/** Brings a freshly loaded page into one of the three states. */
async function enter(page, state) {
  if (state === 'scrolled') await page.evaluate(() => window.__bench.scrollThrough());
  if (state === 'tabbed') {
    await page.evaluate(() => window.__bench.focus('Select all in Projects'));
    // Tab until "Clean up…", never past it: the presses go in batches no
    // longer than the controls now in the document before it.
    let presses = 0;
    for (;;) {
      const left = await page.evaluate(() => window.__bench.stopsBefore('Clean up…'));
      if (left <= 0 || presses > 3 * TABS) break;
      for (let n = 0; n < Math.min(left, 200); n += 1) await page.keyboard.press('Tab');
      presses += Math.min(left, 200);
    }
    const at = await page.evaluate(() => window.__bench.focusName());
    if (at !== 'Clean up…' || presses !== TABS) {
      console.error(`tabbing through: ${presses} presses, stopped on ${JSON.stringify(at)}`);
    }
  }
}

async function allSelected(page) {
  while (!(await page.evaluate(() => window.__bench.allSelected()))) {
    await page.evaluate(() => window.__bench.find('Select all in Projects').click());
  }
}

/** The figures of one state of one run, by name. */
async function runState(page, url, state, figures, first) {
  const add = (name, value) => ((figures[name] ??= {})[state] ??= []).push(value);
  const [rowsAt, repliedAt] = await load(page, url, first);
  if (state === 'fresh') {
    add('load to rows on screen', rowsAt);
    add('get_state reply to rows on screen', rowsAt - repliedAt);
  }
  await enter(page, state);
  add('rows in the document', await page.evaluate(() => window.__bench.rows()));

  const detail = 'window.__bench.nameButtonInView()';
  add('open details, mouse', await timed(page, 'click', await clickOn(page, detail)));
  await page.evaluate((s) => new Function(`return ${s}`)().click(), detail);
  const box = 'window.__bench.checkboxInView()';
  add('one checkbox, mouse', await timed(page, 'click', await clickOn(page, box)));
  add('one checkbox, keyboard (Space)', await timed(page, 'click', await keyOn(page, box, 'Space')));
  const all = named('Select all in Projects');
  add('select all, mouse', await timed(page, 'click', await clickOn(page, all)));
  add('select all, keyboard (Space)', await timed(page, 'click', await keyOn(page, all, 'Space')));
  add('"Select suggested"', await timed(page, 'click', await clickOn(page, named('Select suggested'))));
  add('"Clear selection"', await timed(page, 'click', await clickOn(page, named('Clear selection'))));
  const title = "document.querySelector('button[aria-expanded][title]')";
  add('collapse, mouse', await timed(page, 'click', await clickOn(page, title)));
  add('expand, mouse', await timed(page, 'click', await clickOn(page, title)));
  add('collapse, keyboard (Enter)', await timed(page, 'click', await keyOn(page, title, 'Enter')));
  add('expand, keyboard (Enter)', await timed(page, 'click', await keyOn(page, title, 'Enter')));
  await allSelected(page);
  add('clean-up dialog, all selected',
    await timed(page, 'click', await clickOn(page, named('Clean up…')), 'dialog[open] .dialog-actions'));
  await page.evaluate(() =>
    [...document.querySelectorAll('dialog[open] button')].find((b) => b.textContent.trim() === 'Cancel').click()
  );

  // The sort and the filter may start the list again: each from the state anew.
  await load(page, url, false);
  await enter(page, state);
  add('sort change', await timed(page, 'change', () => page.evaluate(() => window.__bench.setSort('name'))));

  await load(page, url, false);
  await enter(page, state);
  const field = named('Filter items');
  add('filter, first keystroke', await timed(page, 'input', await keyOn(page, field, 'p')));
  for (const key of 'roject-1') add('filter, later keystrokes', await timed(page, 'input', () => page.keyboard.press(key)));
  await page.evaluate(() => window.__bench.setFilter('project-1999'));
  await page.keyboard.press('Control+A');
  add('filter cleared (Backspace), back to all', await timed(page, 'input', () => page.keyboard.press('Backspace')));
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function main() {
  const [pageDir, runsArg] = process.argv.slice(2);
  if (!pageDir) {
    console.error('usage: page_chromium_bench.mjs BUILT_PAGE_DIR [RUNS]');
    process.exit(2);
  }
  const runs = Number(runsArg ?? 5);
  const { server, url } = await serve(pageDir);
  const browser = await chromium.launch(chromiumOptions);
  try {
    const page = await browser.newPage({ viewport: { width: 1040, height: 720 }, locale: 'en-US' });
    page.on('pageerror', (error) => console.error('page error:', error.message));
    const config = {
      platform: 'linux', home,
      settings: { onboarded: true, roots: [home], thresholdDays: 30, deleteMode: 'trash', ignored: [] }
    };
    const bridge = readFileSync(join(ui, 'e2e', 'test-bridge.js'), 'utf8');
    const probe = readFileSync(join(here, 'page_bench_probe.js'), 'utf8');
    const counts = { projects: PROJECTS, caches: CACHES, devices: DEVICES };
    const scan = `(${fixtureScan})(${JSON.stringify(counts)}, ${JSON.stringify(home)})`;
    await page.addInitScript({
      content: `${bridge}\ninstallTestBridge({ ...${JSON.stringify(config)}, scan: ${scan} });\n${watchRows}\n${probe}`
    });

    const states = ['fresh', 'scrolled', 'tabbed'];
    const figures = {};
    for (let run = 0; run < runs; run += 1) {
      for (const state of states) await runState(page, url, state, figures, run === 0 && state === 'fresh');
    }
    console.log(`${ITEMS} items in Chromium, median of ${runs} runs (ms; rows: count):`);
    console.log(`  ${''.padEnd(42)} ${states.map((s) => s.padStart(9)).join('')}`);
    for (const [name, byState] of Object.entries(figures)) {
      const cells = states.map((s) => (byState[s] ? median(byState[s]).toFixed(0) : '–').padStart(9));
      console.log(`  ${name.padEnd(42)} ${cells.join('')}`);
    }
  } finally {
    await browser.close();
    server.close();
  }
}

await main();
