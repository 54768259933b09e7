// Runs the page in an ordinary browser: a substitute for the shell's bridge
// that answers the page's commands from sample data held in the page.
// Nothing touches the disk; every change lasts until the page reloads.

import type { IpcBridge } from '../bridge';
import type {
  CleanOutcome,
  CleanProgress,
  CleanResult,
  DeleteMode,
  Item,
  Scan,
  ScanPhase,
  ScanProgress,
  Settings,
  StartupState
} from '../types';
import { generatedRows, restoreHint, sampleRows, type SampleRow } from './samples';

export const demoHome = '/Users/you';

const day = 86_400;
const archiveFailure =
  'Permission denied — another app may be using it, or the system blocked access.';
const scanPhases: readonly ScanPhase[] = ['projects', 'caches', 'devices', 'measuring'];

interface Switches {
  onboarding: boolean;
  noscan: boolean;
  empty: boolean;
  unreadable: boolean;
  fast: boolean;
  many: boolean;
}

/** A switch counts when its name is in the query string, whatever its value. */
function readSwitches(search: string): Switches {
  const query = new URLSearchParams(search);
  return {
    onboarding: query.has('onboarding'),
    noscan: query.has('noscan'),
    empty: query.has('empty'),
    unreadable: query.has('unreadable'),
    fast: query.has('fast'),
    many: query.has('many')
  };
}

function makeItem(row: SampleRow, baseTime: number): Item {
  const path = row.path.startsWith('~') ? demoHome + row.path.slice(1) : row.path;
  const action = row.action ?? { type: 'remove', paths: [path] };
  const id =
    action.type === 'simulator'
      ? `sim:${action.udid}`
      : action.type === 'runtime'
        ? `runtime:${action.id}`
        : path;
  return {
    id,
    group: row.group,
    kind: row.kind,
    title: row.title,
    subtitle: row.subtitle,
    path,
    bytes: Math.round(row.size * 1e9),
    files: Math.round(row.size * 21_000),
    lastUsed: baseTime - row.age * day - 3600,
    safety: row.safety,
    restore: restoreHint(row.kind),
    notes: row.note === undefined ? [] : [row.note],
    inUse: row.inUse ?? false,
    orphaned: row.orphaned ?? false,
    action
  };
}

/** The callback id of a channel argument: the channel object itself or its reference text. */
function channelId(channel: unknown, prefix: string): number | undefined {
  if (channel !== null && typeof channel === 'object' && 'id' in channel) {
    return typeof channel.id === 'number' ? channel.id : undefined;
  }
  if (typeof channel === 'string' && channel.startsWith(prefix)) {
    return Number(channel.slice(prefix.length));
  }
  return undefined;
}

const wholeSeconds = () => Math.floor(Date.now() / 1000);

/** The demo's state and its command handler. */
export class DemoBackend {
  readonly baseTime: number;
  settings: Settings;
  scan: Scan | null;
  #switches: Switches;
  #cancel = false;
  #speed: number;
  #deliver: (id: number, payload: unknown) => void;
  #prefix: string;

  constructor(
    search: string,
    baseTime: number,
    deliver: (id: number, payload: unknown) => void,
    channelPrefix: string
  ) {
    this.#switches = readSwitches(search);
    this.baseTime = baseTime;
    this.#speed = this.#switches.fast ? 0.1 : 1;
    this.#deliver = deliver;
    this.#prefix = channelPrefix;
    this.settings = {
      onboarded: !this.#switches.onboarding,
      roots: [demoHome],
      thresholdDays: 30,
      deleteMode: 'trash',
      ignored: []
    };
    this.scan =
      this.#switches.onboarding || this.#switches.noscan
        ? null
        : this.#sampleScan(baseTime - 134, baseTime - 120);
  }

  handle(command: string, args: Record<string, unknown>): Promise<unknown> {
    switch (command) {
      case 'get_state':
        return Promise.resolve(this.#state());
      case 'save_settings':
        this.settings = structuredClone(args['settings'] as Settings);
        return Promise.resolve(null);
      case 'disk_space':
        return Promise.resolve({ free: 41_200_000_000, total: 494_400_000_000 });
      case 'cancel':
        this.#cancel = true;
        return Promise.resolve(null);
      case 'ignore_item':
        return Promise.resolve(this.#ignore(String(args['id']), args['ignore'] === true));
      case 'start_scan':
        return this.#runScan(args['onProgress']);
      case 'clean_items':
        return this.#runClean(
          (args['ids'] as string[] | undefined) ?? [],
          args['mode'] as DeleteMode,
          args['onProgress']
        );
      case 'shell:dialog:open':
        return Promise.resolve(`${demoHome}/Work`);
      case 'shell:opener:reveal_item_in_dir':
      case 'shell:window:start_dragging':
      case 'shell:window:toggle_maximize':
        return Promise.resolve(null);
      default:
        return Promise.reject(`Unknown command ${command}`);
    }
  }

  #state(): StartupState {
    return structuredClone({
      settings: this.settings,
      scan: this.scan,
      home: demoHome,
      platform: 'macos',
      warning: null
    });
  }

  #sampleScan(startedAt: number, finishedAt: number): Scan {
    const rows = this.#switches.empty
      ? []
      : this.#switches.many
        ? [...sampleRows, ...generatedRows()]
        : sampleRows;
    const unreadable = this.#switches.unreadable
      ? [`${demoHome}/Library/Mail`, `${demoHome}/Desktop/private`]
      : [];
    return {
      startedAt,
      finishedAt,
      roots: [demoHome],
      items: rows.map((row) => makeItem(row, this.baseTime)),
      unreadable,
      unreadableCount: unreadable.length,
      warnings: [],
      cancelled: false
    };
  }

  #ignore(id: string, ignore: boolean): Settings {
    const ignored = ignore
      ? [...this.settings.ignored, id]
      : this.settings.ignored.filter((other) => other !== id);
    this.settings = { ...this.settings, ignored };
    if (ignore && this.scan !== null) {
      this.scan = { ...this.scan, items: this.scan.items.filter((item) => item.id !== id) };
    }
    return structuredClone(this.settings);
  }

  #send(channel: unknown, index: number, message: ScanProgress | CleanProgress): void {
    const id = channelId(channel, this.#prefix);
    if (id !== undefined) this.#deliver(id, { index, message });
  }

  #wait(ms: number): Promise<void> {
    return new Promise((resolve) => setTimeout(resolve, ms * this.#speed));
  }

  async #runScan(channel: unknown): Promise<Scan> {
    this.#cancel = false;
    const startedAt = wholeSeconds();
    let index = 0;
    for (const [p, phase] of scanPhases.entries()) {
      for (let s = 0; s < 6; s += 1) {
        if (this.#cancel) {
          return { ...this.#sampleScan(startedAt, wholeSeconds()), items: [], cancelled: true };
        }
        const step = 6 * p + s;
        const measuring = phase === 'measuring';
        this.#send(channel, index++, {
          phase,
          folders: 1800 * (step + 1),
          found: Math.min(11, 2 * step),
          measured: measuring ? 5 * s : 0,
          toMeasure: measuring ? 29 : 0,
          current: `${demoHome}/code/checkout-web/src/components/${s}`
        });
        await this.#wait(180);
      }
    }
    const scan = this.#sampleScan(startedAt, wholeSeconds());
    const ignored = new Set(this.settings.ignored);
    scan.items = scan.items.filter((item) => !ignored.has(item.id));
    this.scan = scan;
    return structuredClone(scan);
  }

  async #runClean(ids: string[], mode: DeleteMode, channel: unknown): Promise<CleanResult> {
    this.#cancel = false;
    const wanted = new Set(ids);
    const items = this.scan?.items.filter((item) => wanted.has(item.id)) ?? [];
    const result: CleanResult = { outcomes: [], freed: 0, trashed: 0, failed: 0, cancelled: false };
    for (const [n, item] of items.entries()) {
      if (this.#cancel) {
        result.cancelled = true;
        break;
      }
      this.#send(channel, n, { done: n, total: items.length, current: item.title });
      await this.#wait(250);
      result.outcomes.push(this.#cleanOne(item, mode, result));
    }
    const removed = new Set(result.outcomes.filter((outcome) => outcome.ok).map((o) => o.id));
    if (this.scan !== null) {
      this.scan = { ...this.scan, items: this.scan.items.filter((item) => !removed.has(item.id)) };
    }
    return result;
  }

  /** The Xcode archive always fails; the rest succeed, moved to the trash only when they are folders. */
  #cleanOne(item: Item, mode: DeleteMode, result: CleanResult): CleanOutcome {
    const base = { id: item.id, title: item.title };
    if (item.kind === 'xcode-archives') {
      result.failed += 1;
      return { ...base, ok: false, bytes: 0, trashed: false, error: archiveFailure };
    }
    const trashed = mode === 'trash' && item.action.type === 'remove';
    if (trashed) result.trashed += item.bytes;
    else result.freed += item.bytes;
    return { ...base, ok: true, bytes: item.bytes, trashed, error: null };
  }
}

/** A stand-in for the shell's bridge whose commands the demo answers. */
export function createDemoBridge(search: string, baseTime: number): IpcBridge {
  const callbacks = new Map<number, (payload: unknown) => void>();
  const channelPrefix = '__CHANNEL__:';
  const runCallback = (id: number, payload: unknown) => {
    const callback = callbacks.get(id);
    if (callback) callback(payload);
    else console.warn(`No callback with id ${id}`);
  };
  const demo = new DemoBackend(search, baseTime, runCallback, channelPrefix);
  return {
    invoke: (command, args = {}) => demo.handle(command, args),
    transformCallback(callback, once = false) {
      const random = new Uint32Array(1);
      let id: number;
      do {
        globalThis.crypto.getRandomValues(random);
        id = random[0] ?? 0;
      } while (callbacks.has(id));
      callbacks.set(
        id,
        once
          ? (payload) => {
              callbacks.delete(id);
              callback(payload);
            }
          : callback
      );
      return id;
    },
    unregisterCallback: (id) => void callbacks.delete(id),
    runCallback,
    serializeKey: '__vantrelToIpc__',
    channelPrefix
  };
}

/** Puts the demo bridge into the page; called once, before the page shell exists. */
export function install(): void {
  if (window.__VANTREL_IPC__ !== undefined) return;
  window.__VANTREL_IPC__ = createDemoBridge(window.location.search, wholeSeconds());
}
