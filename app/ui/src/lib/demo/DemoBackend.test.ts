import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanItems, getState, invoke, startScanCommand } from '../bridge';
import type { CleanProgress, Item, ScanProgress, Settings } from '../types';
import { createDemoBridge, demoHome } from './DemoBackend';

const baseTime = 1_800_000_000;
let randomValues: number[] = [];

/** Puts a fresh demo bridge into the page, as the installation does. */
function useDemo(search = '') {
  const ipc = createDemoBridge(search, baseTime);
  vi.stubGlobal('window', { __VANTREL_IPC__: ipc });
  return ipc;
}

async function items(search = ''): Promise<Item[]> {
  useDemo(search);
  return (await getState()).scan?.items ?? [];
}

/** Runs a command whose answer waits on the demo's timers. */
async function settle<T>(promise: Promise<T>): Promise<T> {
  await vi.runAllTimersAsync();
  return promise;
}

beforeEach(() => {
  vi.useFakeTimers();
  randomValues = [];
  // A random source that hands out chosen values (Node 18 has no global one).
  vi.stubGlobal('crypto', {
    getRandomValues: (array: Uint32Array) => {
      array[0] = randomValues.shift() ?? 0;
      return array;
    }
  });
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('demo state', () => {
  it('starts with 29 sample items on macOS in /Users/you', async () => {
    useDemo();
    const state = await getState();
    expect(state).toMatchObject({ home: '/Users/you', platform: 'macos', warning: null });
    expect(state.settings).toEqual({
      onboarded: true,
      roots: ['/Users/you'],
      thresholdDays: 30,
      deleteMode: 'trash',
      ignored: []
    });
    const list = state.scan?.items ?? [];
    expect(list).toHaveLength(29);
    expect(list.filter((item) => item.inUse).map((item) => item.title)).toEqual(['Pixel 4']);
    expect(list.flatMap((item, row) => (item.orphaned ? [row + 1] : []))).toEqual([17, 28, 29]);
    expect(state.scan?.finishedAt).toBe(baseTime - 120);
  });

  it('makes each item from its row', async () => {
    const list = await items();
    expect(list[0]).toEqual({
      id: '/Users/you/code/payments-service/target',
      group: 'projects',
      kind: 'cargo-target',
      title: 'payments-service',
      subtitle: 'Rust build output',
      path: '/Users/you/code/payments-service/target',
      bytes: 7_900_000_000,
      files: 165_900,
      lastUsed: baseTime - 96 * 86_400 - 3600,
      safety: 'rebuild',
      restore: 'Run cargo build.',
      notes: [],
      inUse: false,
      orphaned: false,
      action: { type: 'remove', paths: ['/Users/you/code/payments-service/target'] }
    });
    const byTitle = new Map(list.map((item) => [item.title, item]));
    expect(byTitle.get('iOS 17.5 runtime')).toMatchObject({
      id: 'runtime:5D3515E4-480A-4711-A5CF-E4DA7F5797C7',
      path: '/Library/Developer/CoreSimulator/Volumes/iOS_21F79',
      restore: 'Your tools recreate it when needed.'
    });
    expect(byTitle.get('iPhone 16')?.id).toBe('sim:1CAEF3F6-22D4-44C8-ADBF-CC67428D3BE7');
    expect(byTitle.get('ml-experiments')?.bytes).toBe(2_310_000_000);
    expect(new Set(list.map((item) => item.id)).size).toBe(29);
  });

  it.each([
    { search: '?onboarding', onboarded: false, scanned: false, count: 0, unreadable: [] as string[] },
    { search: '?noscan', onboarded: true, scanned: false, count: 0, unreadable: [] },
    { search: '?empty', onboarded: true, scanned: true, count: 0, unreadable: [] },
    { search: '?unreadable=0', onboarded: true, scanned: true, count: 29, unreadable: ['/Users/you/Library/Mail', '/Users/you/Desktop/private'] },
    { search: '?many', onboarded: true, scanned: true, count: 2029, unreadable: [] }
  ])('switch $search', async ({ search, onboarded, scanned, count, unreadable }) => {
    useDemo(search);
    const state = await getState();
    expect(state.settings.onboarded).toBe(onboarded);
    expect(state.scan !== null).toBe(scanned);
    if (state.scan === null) return;
    expect(state.scan.items).toHaveLength(count);
    expect(state.scan.unreadable).toEqual(unreadable);
    expect(state.scan.unreadableCount).toBe(unreadable.length);
  });

  it('generates the many-switch rows after the samples', async () => {
    const list = await items('?many');
    expect(list[29]).toMatchObject({
      title: 'project-0',
      path: '/Users/you/code/p0/node_modules',
      bytes: 50_000_000,
      lastUsed: baseTime - 3600
    });
    expect(list[2028]).toMatchObject({ title: 'project-1999', bytes: 540_000_000, lastUsed: baseTime - 399 * 86_400 - 3600 });
  });
});

describe('demo commands', () => {
  it('answers the shell operations the page uses and rejects unknown commands', async () => {
    useDemo();
    await expect(invoke('shell:dialog:open', { options: {} })).resolves.toBe(`${demoHome}/Work`);
    await expect(invoke('shell:opener:reveal_item_in_dir', { paths: ['/x'] })).resolves.toBeNull();
    await expect(invoke('shell:window:start_dragging')).resolves.toBeNull();
    await expect(invoke('shell:window:toggle_maximize')).resolves.toBeNull();
    await expect(invoke('disk_space')).resolves.toEqual({ free: 41_200_000_000, total: 494_400_000_000 });
    await expect(invoke('frobnicate')).rejects.toBe('Unknown command frobnicate');
  });

  it('stores saved settings and ignored ids, dropping ignored items from the scan', async () => {
    useDemo();
    const settings: Settings = { onboarded: true, roots: ['/Users/you/code'], thresholdDays: 90, deleteMode: 'permanent', ignored: [] };
    await invoke('save_settings', { settings });
    const id = '/Users/you/code/blog/node_modules';
    const ignored = await invoke<Settings>('ignore_item', { id, ignore: true });
    expect(ignored).toEqual({ ...settings, ignored: [id] });
    await invoke('ignore_item', { id, ignore: true });
    let state = await getState();
    expect(state.settings.ignored).toEqual([id, id]);
    expect(state.scan?.items.some((item) => item.id === id)).toBe(false);
    expect(state.scan?.items).toHaveLength(28);
    await invoke('ignore_item', { id, ignore: false });
    state = await getState();
    expect(state.settings).toEqual(settings);
  });

  it('takes callback ids from the random source, skipping ids in use; a one-delivery callback removes itself', () => {
    const ipc = useDemo();
    const seen: unknown[] = [];
    randomValues = [0xfffffffe, 0xfffffffe, 12];
    const once = ipc.transformCallback((payload) => seen.push(payload), true);
    const kept = ipc.transformCallback((payload) => seen.push(payload));
    expect([once, kept]).toEqual([0xfffffffe, 12]);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    ipc.runCallback(once, 'a');
    ipc.runCallback(once, 'b');
    ipc.runCallback(kept, 'c');
    ipc.unregisterCallback(kept);
    ipc.runCallback(kept, 'd');
    expect(seen).toEqual(['a', 'c']);
    expect(warn).toHaveBeenCalledTimes(2);
  });
});

describe('simulated scan', () => {
  it('sends 24 messages in order and stores the new scan without ignored items', async () => {
    useDemo();
    const id = '/Users/you/.npm/_cacache';
    await invoke('ignore_item', { id, ignore: true });
    const messages: ScanProgress[] = [];
    const scan = await settle(startScanCommand((message) => messages.push(message)));
    expect(messages).toHaveLength(24);
    expect(messages.map((message) => message.phase).join(' ')).toBe(
      [...Array(6).fill('projects'), ...Array(6).fill('caches'), ...Array(6).fill('devices'), ...Array(6).fill('measuring')].join(' ')
    );
    expect(messages[0]).toEqual({ phase: 'projects', folders: 1800, found: 0, measured: 0, toMeasure: 0, current: '/Users/you/code/checkout-web/src/components/0' });
    expect(messages[23]).toEqual({ phase: 'measuring', folders: 43_200, found: 11, measured: 25, toMeasure: 29, current: '/Users/you/code/checkout-web/src/components/5' });
    expect(scan.cancelled).toBe(false);
    expect(scan.items).toHaveLength(28);
    expect(scan.items.some((item) => item.id === id)).toBe(false);
    expect((await getState()).scan).toEqual(scan);
  });

  it('answers a cancelled scan with no items and keeps the stored one', async () => {
    useDemo();
    const before = (await getState()).scan;
    const messages: ScanProgress[] = [];
    const running = startScanCommand((message) => messages.push(message));
    await vi.advanceTimersByTimeAsync(180 * 3);
    await invoke('cancel');
    const scan = await settle(running);
    expect(scan).toMatchObject({ cancelled: true, items: [] });
    expect(messages.length).toBeLessThan(24);
    expect((await getState()).scan).toEqual(before);
  });
});

describe('simulated clean-up', () => {
  const ids = {
    target: '/Users/you/code/payments-service/target',
    archive: '/Users/you/Library/Developer/Xcode/Archives/2026-03-02',
    simulator: 'sim:46922C07-182A-4A6A-9D6E-2FE47FE7A113',
    runtime: 'runtime:5D3515E4-480A-4711-A5CF-E4DA7F5797C7'
  };
  const bytes = { target: 7_900_000_000, simulator: 2_100_000_000, runtime: 7_300_000_000 };

  it.each([
    { mode: 'trash' as const, trashed: bytes.target, freed: bytes.simulator + bytes.runtime },
    { mode: 'permanent' as const, trashed: 0, freed: bytes.target + bytes.simulator + bytes.runtime }
  ])('counts the bytes in mode $mode; the archive fails and stays', async ({ mode, trashed, freed }) => {
    useDemo();
    const progress: CleanProgress[] = [];
    const wanted = [ids.runtime, ids.archive, ids.simulator, ids.target, 'no-such-id'];
    const result = await settle(cleanItems(wanted, mode, (message) => progress.push(message)));
    expect(result).toMatchObject({ trashed, freed, failed: 1, cancelled: false });
    // In scan order, not request order.
    expect(result.outcomes.map((outcome) => outcome.id)).toEqual([ids.target, ids.archive, ids.runtime, ids.simulator]);
    expect(result.outcomes[1]).toEqual({
      id: ids.archive,
      title: '2026-03-02',
      ok: false,
      bytes: 0,
      trashed: false,
      error: 'Permission denied — another app may be using it, or the system blocked access.'
    });
    expect(result.outcomes[0]).toMatchObject({ ok: true, bytes: bytes.target, trashed: mode === 'trash', error: null });
    expect(result.outcomes[3]).toMatchObject({ ok: true, trashed: false });
    expect(progress.map((message) => [message.done, message.total, message.current])).toEqual([
      [0, 4, 'payments-service'],
      [1, 4, '2026-03-02'],
      [2, 4, 'iOS 17.5 runtime'],
      [3, 4, 'iPhone 15 Pro']
    ]);
    const left = (await getState()).scan?.items.map((item) => item.id) ?? [];
    expect(left).toHaveLength(26);
    expect(left).toContain(ids.archive);
    expect(left).not.toContain(ids.target);
  });

  it('stops at a cancel and removes only what was done', async () => {
    useDemo();
    const running = cleanItems([ids.target, ids.simulator, ids.runtime], 'trash', () => {});
    await vi.advanceTimersByTimeAsync(300);
    await invoke('cancel');
    const result = await settle(running);
    expect(result.cancelled).toBe(true);
    expect(result.outcomes.map((outcome) => outcome.id)).toEqual([ids.target, ids.runtime]);
    expect((await getState()).scan?.items).toHaveLength(27);
  });
});
