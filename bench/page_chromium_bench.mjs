#!/usr/bin/env node
// Figures of the results page with 2,029 items in headless Chromium.
//
//     scripts/build-ui.sh build/page/ui
//     node bench/page_chromium_bench.mjs build/page/ui/build [RUNS]
//
// The built page runs on the browser tests' test bridge (app/ui/e2e/
// test-bridge.js) with a stored scan of the same 2,029 items as
// page_window_bench.py, in a 1040 x 720 viewport (the window's size). Each
// figure runs from the action to the frame after the page has updated,
// median of RUNS (default 7): load to rows on screen (from the start of the
// navigation, and from the test bridge's get_state reply), a filter keystroke
// (each key of "project-1" typed into the empty field), clearing the filter
// from one item back to 2,029, a select-all click, the clean-up dialog
// opening with every item selected. Prints a table; asserts nothing.

import { createReadStream, readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { dirname, extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromiumOptions } from '../app/ui/e2e/chromium.js';

const here = dirname(fileURLToPath(import.meta.url));
const ui = join(here, '..', 'app', 'ui');
const { chromium } = createRequire(join(ui, 'package.json'))('playwright-core');

const ITEMS = 2029;
const home = '/home/dev';

// Runs in the page, so the fixture costs no script text to parse.
function fixtureScan(ITEMS, home) {
  const now = 1_780_000_000;
  const items = [];
  for (let i = 0; i < ITEMS; i += 1) {
    const path = `${home}/code/p${i}/node_modules`;
    items.push({
      id: path, group: 'projects', kind: 'node_modules', title: `project-${i}`,
      subtitle: 'Node.js dependencies', path, bytes: 50_000_000 + (i % 50) * 10_000_000,
      files: 1000 + i, lastUsed: now - (i % 400) * 86_400, safety: 'rebuild',
      restore: 'Run npm install.', notes: [], inUse: false, orphaned: false,
      action: { type: 'remove', paths: [path] }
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

/** In the page: runs the action, answers the milliseconds to the frame after it. */
function timed(page, action, arg) {
  return page.evaluate(
    async ([name, value]) => {
      const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      // Start from a quiet page: rows still being added come before the clock.
      await new Promise((r) => setTimeout(r, 100));
      await frame();
      const field = document.querySelector('input[aria-label="Filter items"]');
      const selectAll = document.querySelector('input[aria-label="Select all in Projects"]');
      const t0 = performance.now();
      if (name === 'type') {
        field.value = value;
        field.dispatchEvent(new Event('input', { bubbles: true }));
      } else if (name === 'select-all') {
        selectAll.click();
      } else if (name === 'open-clean') {
        [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Clean up…').click();
        // The page draws in a microtask after the click; a frame only if not.
        await Promise.resolve();
        const heading = () =>
          [...document.querySelectorAll('dialog[open] h2')].find((h) => h.textContent.startsWith('Clean up'));
        while (!heading()) await new Promise((r) => requestAnimationFrame(r));
      }
      await frame();
      return performance.now() - t0;
    },
    [action, arg]
  );
}

function closeDialog(page) {
  return page.evaluate(async () => {
    [...document.querySelectorAll('dialog[open] button')].find((b) => b.textContent.trim() === 'Cancel').click();
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function main() {
  const [pageDir, runsArg] = process.argv.slice(2);
  if (!pageDir) {
    console.error('usage: page_chromium_bench.mjs BUILT_PAGE_DIR [RUNS]');
    process.exit(2);
  }
  const runs = Number(runsArg ?? 7);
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
    const scan = `(${fixtureScan})(${ITEMS}, ${JSON.stringify(home)})`;
    await page.addInitScript({
      content: `${bridge}\ninstallTestBridge({ ...${JSON.stringify(config)}, scan: ${scan} });\n${watchRows}`
    });

    const figures = {
      'load to rows on screen': [],
      'get_state reply to rows on screen': [],
      'filter keystroke': [],
      'filter cleared, back to 2,029 items': [],
      'select-all click': [],
      'clean-up dialog opening, all selected': []
    };
    for (let run = 0; run < runs; run += 1) {
      if (run === 0) await page.goto(url);
      else await page.reload();
      await page.waitForFunction(() => window.__rowsAt !== undefined);
      const load = await page.evaluate(() => [window.__rowsAt, window.__testBridge.stateRepliedAt]);
      figures['load to rows on screen'].push(load[0]);
      figures['get_state reply to rows on screen'].push(load[0] - load[1]);

      const needle = 'project-1';
      for (let n = 1; n <= needle.length; n += 1) {
        figures['filter keystroke'].push(await timed(page, 'type', needle.slice(0, n)));
      }
      await timed(page, 'type', 'project-1999');
      figures['filter cleared, back to 2,029 items'].push(await timed(page, 'type', ''));

      // One click to select all, one to clear, whatever was pre-selected.
      figures['select-all click'].push(await timed(page, 'select-all'));
      figures['select-all click'].push(await timed(page, 'select-all'));
      if (!(await page.evaluate(() => document.querySelector('input[aria-label="Select all in Projects"]').checked))) {
        await timed(page, 'select-all');
      }
      figures['clean-up dialog opening, all selected'].push(await timed(page, 'open-clean'));
      await closeDialog(page);
    }
    console.log(`${ITEMS} items in Chromium, median of ${runs} runs (ms):`);
    for (const [name, values] of Object.entries(figures)) {
      const line = `  ${name.padEnd(40)} ${median(values).toFixed(0).padStart(6)}`;
      console.log(`${line}  (min ${Math.min(...values).toFixed(0)}, max ${Math.max(...values).toFixed(0)})`);
    }
  } finally {
    await browser.close();
    server.close();
  }
}

await main();
