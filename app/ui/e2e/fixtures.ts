// Fixtures for the test bridge: a small Linux home with a few leftovers of
// each group, built relative to the current time as the native side reports
// them.

import type { Item, Scan, ScanProgress, Settings } from '../src/lib/types';

export const home = '/home/dev';
const day = 86_400;

export interface BridgeConfig {
  platform: string;
  home: string;
  settings: Settings;
  scan: Scan | null;
  warning?: string | null;
  /** Commands that reject, with their texts. */
  fail?: Partial<Record<string, string>>;
  /** Milliseconds a command waits before it answers. */
  delay?: Partial<Record<string, number>>;
  /** Commands that wait for __testBridge.release(cmd) before they answer. */
  hold?: string[];
  /** get_state waits for __testBridge.releaseState(). */
  holdState?: boolean;
  /** The scan waits after its steps for __testBridge.finishScan() or a cancel. */
  holdScan?: boolean;
  scanSteps?: ScanProgress[];
  stepMs?: number;
  /** Items of the next finished scan (default: the stored scan's). */
  nextItems?: Item[];
  cleanFailures?: Record<string, string>;
  cleanStepMs?: number;
  pick?: string | null;
  disk?: { free: number; total: number } | null;
}

type ItemSpec = Pick<Item, 'group' | 'kind' | 'title' | 'subtitle' | 'path' | 'safety'> &
  Partial<Item> & { gb: number; ageDays: number | null };

export function item(spec: ItemSpec): Item {
  const { gb, ageDays, ...rest } = spec;
  const now = Math.floor(Date.now() / 1000);
  return {
    id: spec.path,
    bytes: Math.round(gb * 1e9),
    files: Math.round(gb * 21_000),
    lastUsed: ageDays === null ? null : now - ageDays * day - 3_600,
    restore: 'Your tools recreate it when needed.',
    notes: [],
    inUse: false,
    orphaned: false,
    action: { type: 'remove', paths: [spec.path] },
    ...rest
  };
}

/** Five items; with the 30-day threshold "shop", "npm cache" and "pip cache" are suggested. */
export function linuxItems(): Item[] {
  return [
    item({ group: 'projects', kind: 'node_modules', title: 'shop', subtitle: 'Node.js dependencies',
      path: `${home}/code/shop/node_modules`, gb: 1.5, ageDays: 100, safety: 'rebuild',
      restore: 'Run npm install (or yarn / pnpm install).' }),
    item({ group: 'projects', kind: 'cargo-target', title: 'engine', subtitle: 'Rust build output',
      path: `${home}/code/engine/target`, gb: 0.9, ageDays: 5, safety: 'rebuild',
      restore: 'Run cargo build.' }),
    item({ group: 'caches', kind: 'npm', title: 'npm cache', subtitle: 'npm cache',
      path: `${home}/.npm/_cacache`, gb: 2.2, ageDays: 40, safety: 'safe' }),
    item({ group: 'caches', kind: 'pip', title: 'pip cache', subtitle: 'pip cache',
      path: `${home}/.cache/pip`, gb: 0.3, ageDays: 200, safety: 'safe' }),
    item({ group: 'devices', kind: 'android-avd', title: 'Pixel 6', subtitle: 'Android emulator API 33',
      path: `${home}/.android/avd/Pixel_6.avd`, gb: 4, ageDays: 50, safety: 'review',
      notes: ['Holds the apps and data installed on this emulator.'] })
  ];
}

export function scanOf(items: Item[], extra: Partial<Scan> = {}): Scan {
  const now = Math.floor(Date.now() / 1000);
  return {
    startedAt: now - 600,
    finishedAt: now - 590,
    roots: [home],
    items,
    unreadable: [],
    unreadableCount: 0,
    warnings: [],
    cancelled: false,
    ...extra
  };
}

export function settingsOf(extra: Partial<Settings> = {}): Settings {
  return { onboarded: true, roots: [home], thresholdDays: 30, deleteMode: 'trash', ignored: [], ...extra };
}

/** A Linux desktop with a stored scan of the five items. */
export function linux(extra: Partial<BridgeConfig> = {}): BridgeConfig {
  return { platform: 'linux', home, settings: settingsOf(), scan: scanOf(linuxItems()), ...extra };
}

/** Four steps of a scan, as the native side reports them. */
export function scanSteps(): ScanProgress[] {
  const current = `${home}/code/shop/src`;
  return [
    { phase: 'projects', folders: 120, found: 1, measured: 0, toMeasure: 0, current },
    { phase: 'caches', folders: 1_234, found: 5, measured: 0, toMeasure: 0, current },
    { phase: 'devices', folders: 1_234, found: 5, measured: 0, toMeasure: 0, current },
    { phase: 'measuring', folders: 1_234, found: 5, measured: 3, toMeasure: 5, current }
  ];
}
