// The browser side of the page's tests: one headless Chromium per test file,
// the built page served on 127.0.0.1, a fresh tab per test, and screenshots
// of each view in both colour schemes.

import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type BrowserContext, type Locator, type Page } from 'playwright-core';
import { afterAll, afterEach, expect } from 'vitest';
import { chromiumOptions } from './chromium.js';
import type { BridgeConfig } from './fixtures';
import { serve, type StaticServer } from './server';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '../../..');
const pageDir = process.env['VANTREL_PAGE_DIR'] ?? join(repo, 'build-ui5/ui/build');
const screensDir = process.env['VANTREL_SCREENS'] ?? join(repo, 'build-ui5/screens');
/** Where screenshots and measured figures go. */
export const outputDir = screensDir;
const bridgeSource = readFileSync(join(here, 'test-bridge.js'), 'utf8');

let context: BrowserContext | undefined;
let server: StaticServer | undefined;
let profile: string | undefined;
const pages: Page[] = [];
const errorsOf = new WeakMap<Page, string[]>();

async function browser(): Promise<BrowserContext> {
  if (context) return context;
  const folder = mkdtempSync(join(tmpdir(), 'vantrel-chromium-'));
  profile = folder;
  context = await chromium.launchPersistentContext(folder, {
    ...chromiumOptions,
    viewport: { width: 1280, height: 800 },
    locale: 'en-US',
    timezoneId: 'UTC'
  });
  return context;
}

async function baseUrl(): Promise<string> {
  server ??= await serve(pageDir);
  return server.url;
}

export interface OpenOptions {
  /** The query string, e.g. "?onboarding&fast" (the demo's switches). */
  query?: string;
  /** Installs the test bridge with this fixture; without it the page runs its demo. */
  bridge?: BridgeConfig;
  viewport?: { width: number; height: number };
  /** Waits for this heading or text before returning (default: the brand). */
  ready?: (page: Page) => Promise<unknown>;
}

/** A new tab on the page; errors the page throws fail the test. */
export async function openPage(options: OpenOptions = {}): Promise<Page> {
  const page = await (await browser()).newPage();
  // Room for a page load or click on a busy two-core machine, far under the
  // test's own limit.
  page.setDefaultTimeout(20_000);
  pages.push(page);
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  errorsOf.set(page, errors);
  if (options.viewport) await page.setViewportSize(options.viewport);
  await page.emulateMedia({ colorScheme: 'light', reducedMotion: 'reduce' });
  if (options.bridge) {
    await page.addInitScript({
      content: `${bridgeSource}\ninstallTestBridge(${JSON.stringify(options.bridge)});`
    });
  }
  await page.goto(`${await baseUrl()}/${options.query ?? ''}`);
  await page.getByText('Vantrel', { exact: true }).first().waitFor();
  if (options.ready) await options.ready(page);
  return page;
}

/** The errors the page has thrown so far. */
export function pageErrors(page: Page): string[] {
  return errorsOf.get(page) ?? [];
}

/** How many times the page sent a command through the test bridge. */
export function sent(page: Page, cmd: string): Promise<number> {
  return page.evaluate((name) => window.__testBridge.count(name), cmd);
}

/** The arguments of every call of a command, in order. */
export function sentArgs(page: Page, cmd: string): Promise<Record<string, unknown>[]> {
  return page.evaluate(
    (name) => window.__testBridge.calls.filter((call) => call.cmd === name).map((call) => call.args),
    cmd
  );
}

/** Changes the test bridge's fixture in the page, e.g. a failing command. */
export function setFailure(page: Page, cmd: string, text: string | null): Promise<void> {
  return page.evaluate(
    ([name, message]) => {
      window.__testBridge.config.fail[name as string] = message ?? undefined;
    },
    [cmd, text] as const
  );
}

/** Waits until a condition in the test holds (polled). */
export async function eventually(check: () => Promise<unknown>, timeout = 5_000): Promise<void> {
  const end = Date.now() + timeout;
  for (;;) {
    try {
      await check();
      return;
    } catch (error) {
      if (Date.now() > end) throw error;
      await new Promise((done) => setTimeout(done, 50));
    }
  }
}

/** Waits for an exact text to be on screen. */
export async function seen(page: Page, text: string | RegExp): Promise<void> {
  await page.getByText(text, typeof text === 'string' ? { exact: true } : {}).first().waitFor();
}

/** Waits for an element holding this text among others (a banner with its button). */
export async function shown(page: Page, text: string): Promise<void> {
  await page.getByText(text).first().waitFor();
}

/** A button by its whole accessible name. */
export const button = (page: Page, name: string) => page.getByRole('button', { name, exact: true });

export const summary = (page: Page) => page.getByRole('region', { name: 'Summary' });

/** Waits for the results view. */
export const resultsShown = (page: Page) => summary(page).waitFor();

/** The action bar's selection line: "{items} selected · {size}" or "Select items to clean up". */
export async function selectionLine(page: Page): Promise<string> {
  const line = page.getByText(/^(\d[\d,]* items? selected · .+|Select items to clean up)$/);
  return (await line.first().innerText()).replace(/\s+/g, ' ').trim();
}

/** Waits until the action bar reads `expected`. */
export async function selectionIs(page: Page, expected: string): Promise<void> {
  await eventually(async () => expect(await selectionLine(page)).toBe(expected));
}

/** The checked and mixed state of a checkbox. */
export function checkState(locator: Locator): Promise<{ checked: boolean; mixed: boolean }> {
  return locator.evaluate((box) => ({
    checked: (box as HTMLInputElement).checked,
    mixed: (box as HTMLInputElement).indeterminate || box.getAttribute('aria-checked') === 'mixed'
  }));
}

/** The focused element's tag and accessible name (its label, else its first line of text), or "BODY". */
export function focused(page: Page): Promise<string> {
  return page.evaluate(() => {
    const active = document.activeElement;
    if (!active || active === document.body) return 'BODY';
    const name = active.getAttribute('aria-label') ?? (active as HTMLElement).innerText.split('\n')[0];
    return `${active.tagName} ${name?.trim()}`;
  });
}

/** Lets a few frames pass, so that a key press that should do nothing has had its chance. */
export const settle = (page: Page) => page.waitForTimeout(150);

/** Whether keyboard focus is inside the element. */
export function holdsFocus(locator: Locator): Promise<boolean> {
  return locator.evaluate((element) => element.contains(document.activeElement));
}

/** Saves the page as it is, light and dark, as NAME-light.png and NAME-dark.png. */
export async function snap(page: Page, name: string): Promise<void> {
  mkdirSync(screensDir, { recursive: true });
  for (const colorScheme of ['light', 'dark'] as const) {
    await page.emulateMedia({ colorScheme });
    await page.screenshot({ path: join(screensDir, `${name}-${colorScheme}.png`), animations: 'disabled' });
  }
  await page.emulateMedia({ colorScheme: 'light' });
}

/** The computed value of a style property of the first element a locator finds. */
export function styleOf(locator: Locator, property: string): Promise<string> {
  return locator.first().evaluate((element, name) => getComputedStyle(element).getPropertyValue(name), property);
}

afterEach(async () => {
  for (const page of pages.splice(0)) {
    const errors = pageErrors(page);
    await page.close();
    expect(errors, 'errors thrown by the page').toEqual([]);
  }
});

afterAll(async () => {
  await context?.close();
  await server?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
  context = undefined;
  server = undefined;
});

declare global {
  interface Window {
    __testBridge: {
      calls: { cmd: string; args: Record<string, unknown> }[];
      config: BridgeConfig & { fail: Record<string, string | undefined> };
      count(cmd: string): number;
      callbackCount(): number;
      progress(message: unknown): void;
      finishScan(): void;
      releaseState(): void;
      release(cmd: string): void;
      repliedAt?: number;
      stateRepliedAt?: number;
    };
  }
}
