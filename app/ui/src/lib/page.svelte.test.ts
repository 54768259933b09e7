import { afterEach, describe, expect, it, vi } from 'vitest';
import { stubBridge } from './fakeBridge';
import { PageState } from './page.svelte';
import type { Scan, Settings, StartupState } from './types';

type Answer = (args: Record<string, unknown>) => Promise<unknown>;

// A bridge whose commands answer from a table; it records every call.
function fakeBridge(answers: Record<string, Answer>) {
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  stubBridge({
    invoke: (command, args = {}) => {
      calls.push({ command, args: JSON.parse(JSON.stringify(args)) as Record<string, unknown> });
      const answer = answers[command];
      return answer ? answer(args) : Promise.reject(`Unknown command ${command}`);
    },
    transformCallback: () => 7
  });
  return calls;
}

/** A promise settled from outside, to hold a command in flight. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

const settings: Settings = {
  onboarded: true,
  roots: ['/home/me'],
  thresholdDays: 30,
  deleteMode: 'trash',
  ignored: []
};

function scanOf(cancelled: boolean): Scan {
  return {
    startedAt: 1,
    finishedAt: 2,
    roots: ['/home/me'],
    items: [],
    unreadable: [],
    unreadableCount: 0,
    warnings: [],
    cancelled
  };
}

function stateWith(change: Partial<StartupState>): StartupState {
  return { settings, scan: null, home: '/home/me', platform: 'linux', warning: null, ...change };
}

const quiet: Record<string, Answer> = { disk_space: async () => null };

afterEach(() => vi.unstubAllGlobals());

describe('PageState.startScan', () => {
  it('ignores a second start while a scan runs', async () => {
    const reply = deferred<Scan>();
    const calls = fakeBridge({ ...quiet, start_scan: () => reply.promise });
    const page = new PageState(false);
    const first = page.startScan();
    const second = page.startScan();
    expect(page.scanning).toBe(true);
    await second;
    expect(page.scanning).toBe(true);
    reply.resolve(scanOf(false));
    await first;
    expect(page.scanning).toBe(false);
    expect(calls.filter((call) => call.command === 'start_scan')).toHaveLength(1);
  });

  it.each([
    { held: null, notice: 'Scan cancelled.' },
    { held: scanOf(false), notice: 'Scan cancelled. Showing your previous results.' }
  ])('keeps the held scan when cancelled and tells so: $notice', async ({ held, notice }) => {
    fakeBridge({ ...quiet, get_state: async () => stateWith({ scan: held }), start_scan: async () => scanOf(true) });
    const page = new PageState(false);
    await page.loadState();
    await page.startScan();
    expect(page.scan).toEqual(held);
    expect(page.notice).toBe(notice);
    expect(page.scanning).toBe(false);
  });

  it('shows a refused start as the scan error and clears the notice', async () => {
    fakeBridge({ ...quiet, get_state: async () => stateWith({ warning: 'Settings were reset.' }), start_scan: async () => Promise.reject('Busy.') });
    const page = new PageState(false);
    await page.loadState();
    expect(page.notice).toBe('Settings were reset.');
    await page.startScan();
    expect(page.scanError).toBe('Busy.');
    expect(page.notice).toBeNull();
    expect(page.scanning).toBe(false);
  });
});

describe('PageState.loadState', () => {
  it('turns a rejected get_state into the start error', async () => {
    fakeBridge({ get_state: async () => Promise.reject(new Error('No home folder.')) });
    const page = new PageState(false);
    await page.loadState();
    expect(page.loaded).toBe(true);
    expect(page.startError).toBe('No home folder.');
  });
});

describe('PageState.saveSettings', () => {
  it('keeps two quick changes: the second is built on the first', async () => {
    const first = deferred<null>();
    const sent: Settings[] = [];
    const calls = fakeBridge({
      ...quiet,
      save_settings: (args) => {
        sent.push(args['settings'] as Settings);
        return sent.length === 1 ? first.promise : Promise.resolve(null);
      }
    });
    const page = new PageState(false);
    const a = page.saveSettings({ thresholdDays: 90 });
    const b = page.saveSettings({ deleteMode: 'permanent' });
    expect(page.saving).toBe(true);
    first.resolve(null);
    await expect(Promise.all([a, b])).resolves.toEqual([null, null]);
    expect(calls.map((call) => call.command)).toEqual(['save_settings', 'save_settings']);
    expect(sent[1]).toMatchObject({ thresholdDays: 90, deleteMode: 'permanent' });
    expect(page.settings).toMatchObject({ thresholdDays: 90, deleteMode: 'permanent' });
    expect(page.saving).toBe(false);
  });

  it('leaves the settings as they were after a refusal and shows its text', async () => {
    const refusal = '/ is too broad. Choose a more specific folder.';
    fakeBridge({ ...quiet, save_settings: async () => Promise.reject(refusal) });
    const page = new PageState(false);
    const before = $state.snapshot(page.settings);
    await expect(page.saveSettings({ roots: ['/'] })).resolves.toBe(refusal);
    expect(page.settings).toEqual(before);
    expect(page.notice).toBe(refusal);
    expect(page.saving).toBe(false);
  });

  it('goes on after a refused save: the next one is built on the kept settings', async () => {
    let count = 0;
    fakeBridge({ ...quiet, save_settings: async () => (++count === 1 ? Promise.reject('Disk full.') : null) });
    const page = new PageState(false);
    const a = page.saveSettings({ thresholdDays: 7 });
    const b = page.saveSettings({ deleteMode: 'permanent' });
    await expect(Promise.all([a, b])).resolves.toEqual(['Disk full.', null]);
    expect(page.settings).toMatchObject({ thresholdDays: 30, deleteMode: 'permanent' });
  });
});

describe('PageState.finishOnboarding', () => {
  const fresh = stateWith({ settings: { ...settings, onboarded: false } });

  it('saves the roots as onboarded, then scans', async () => {
    const calls = fakeBridge({ ...quiet, get_state: async () => fresh, save_settings: async () => null, start_scan: async () => scanOf(false) });
    const page = new PageState(false);
    await page.loadState();
    await page.finishOnboarding(['/home/me/code']);
    expect(calls.map((call) => call.command).filter((name) => name !== 'disk_space')).toEqual([
      'get_state',
      'save_settings',
      'start_scan'
    ]);
    expect(page.settings).toMatchObject({ onboarded: true, roots: ['/home/me/code'] });
    expect(page.scan).toEqual(scanOf(false));
  });

  it('does not scan after a refused save and stays not onboarded', async () => {
    const calls = fakeBridge({ ...quiet, get_state: async () => fresh, save_settings: async () => Promise.reject('Nope.') });
    const page = new PageState(false);
    await page.loadState();
    await page.finishOnboarding(['/']);
    expect(calls.some((call) => call.command === 'start_scan')).toBe(false);
    expect(page.settings.onboarded).toBe(false);
    expect(page.notice).toBe('Nope.');
  });
});
