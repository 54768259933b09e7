// The page's one state and the actions that change it. AppShell makes one
// instance for the life of the page; views read it and call its actions.

import { SvelteSet } from 'svelte/reactivity';
import * as client from './bridge';
import { errorText } from './format';
import { suggestedIds } from './suggest';
import type { DiskSpace, Item, Scan, ScanProgress, Settings } from './types';

export type SortKey = 'size' | 'lastUsed' | 'name';

const nowSeconds = () => Date.now() / 1000;

export class PageState {
  demo: boolean;
  loaded = $state(false);
  startError = $state<string | null>(null);
  settings = $state<Settings>({
    onboarded: true,
    roots: [],
    thresholdDays: 30,
    deleteMode: 'trash',
    ignored: []
  });
  scan = $state.raw<Scan | null>(null);
  home = $state('');
  platform = $state('macos');
  scanning = $state(false);
  progress = $state.raw<ScanProgress | null>(null);
  scanError = $state<string | null>(null);
  notice = $state<string | null>(null);
  /** Replaced whole by the pre-selection, changed in place by the views. */
  selected = $state.raw(new SvelteSet<string>());
  now = $state(nowSeconds());
  disk = $state.raw<DiskSpace | null>(null);
  cleanOpen = $state(false);
  settingsOpen = $state(false);
  /** A settings save is being sent (saves run one at a time). */
  saving = $state(false);

  // The results view's own controls, kept here so they survive a rescan.
  filter = $state('');
  sort = $state<SortKey>('size');
  unreadableOpen = $state(false);

  isMac = $derived(this.platform === 'macos');

  #saves: Promise<unknown> = Promise.resolve();
  #pendingSaves = 0;
  /** The id and text of the notice "Never suggest this" put up last. */
  #hiddenNotice: { id: string; text: string } | null = null;

  constructor(demo: boolean) {
    this.demo = demo;
  }

  tick(): void {
    this.now = nowSeconds();
  }

  async loadState(): Promise<void> {
    try {
      const state = await client.getState();
      this.settings = state.settings;
      this.scan = state.scan;
      this.home = state.home;
      this.platform = state.platform;
      if (state.warning !== null) this.notice = state.warning;
      this.selectSuggested();
      this.refreshDisk();
    } catch (reason) {
      this.startError = errorText(reason);
    }
    this.loaded = true;
  }

  async startScan(): Promise<void> {
    // One scan at a time: a second call would be refused as busy and end
    // the first one's view while it still runs.
    if (this.scanning) return;
    this.scanning = true;
    this.scanError = null;
    this.notice = null;
    this.progress = null;
    try {
      const scan = await client.startScanCommand((progress) => (this.progress = progress));
      if (scan.cancelled) {
        this.notice =
          this.scan !== null ? 'Scan cancelled. Showing your previous results.' : 'Scan cancelled.';
      } else {
        this.scan = scan;
        this.tick();
        this.selectSuggested();
        this.refreshDisk();
      }
    } catch (reason) {
      this.scanError = errorText(reason);
    }
    this.scanning = false;
  }

  refreshDisk(): void {
    client.diskSpace().then(
      (disk) => (this.disk = disk),
      () => {}
    );
  }

  cancel(): void {
    client.cancel().catch(() => {});
  }

  /**
   * Saves one change of the settings. Saves run one at a time, each built on
   * the settings the one before left, so two quick changes both stay.
   * Resolves with the failure text, or null when the save went through.
   */
  saveSettings(change: Partial<Settings>): Promise<string | null> {
    this.#pendingSaves += 1;
    this.saving = true;
    const run = this.#saves.then(async () => {
      const next: Settings = { ...$state.snapshot(this.settings), ...change };
      try {
        await client.saveSettingsCommand(next);
        this.settings = next;
        return null;
      } catch (reason) {
        const text = errorText(reason);
        this.notice = text;
        return text;
      } finally {
        this.#pendingSaves -= 1;
        this.saving = this.#pendingSaves > 0;
      }
    });
    this.#saves = run;
    return run;
  }

  async finishOnboarding(roots: string[]): Promise<void> {
    await this.saveSettings({ roots, onboarded: true });
    if (this.settings.onboarded) await this.startScan();
  }

  selectSuggested(): void {
    this.#select(this.settings.thresholdDays);
  }

  changeThreshold(days: number): void {
    void this.saveSettings({ thresholdDays: days });
    this.#select(days);
  }

  async neverSuggest(item: Item): Promise<void> {
    try {
      const settings = await client.ignoreItem(item.id, true);
      this.settings = settings;
      this.selected.delete(item.id);
      if (this.scan !== null) {
        this.scan = { ...this.scan, items: this.scan.items.filter((other) => other.id !== item.id) };
      }
      this.notice = `"${item.title}" won't be shown again. You can undo this in Settings.`;
      this.#hiddenNotice = { id: item.id, text: this.notice };
    } catch (reason) {
      this.notice = errorText(reason);
    }
  }

  /**
   * "Show again": the reply becomes the page's settings, and the notice that
   * said this item won't be shown again goes; a failure is not shown.
   */
  async showAgain(id: string): Promise<void> {
    try {
      this.settings = await client.ignoreItem(id, false);
      // Only while the notice still says so: another may have replaced it.
      if (this.#hiddenNotice?.id === id && this.notice === this.#hiddenNotice.text) {
        this.notice = null;
      }
    } catch {
      // The row stays.
    }
  }

  dropCleaned(ids: string[]): void {
    const gone = new Set(ids);
    if (this.scan !== null) {
      this.scan = { ...this.scan, items: this.scan.items.filter((item) => !gone.has(item.id)) };
    }
    for (const id of ids) this.selected.delete(id);
    this.refreshDisk();
  }

  /** The scan's items whose ids are selected, in scan order. */
  selectedItems(): Item[] {
    // A plain copy: asking the reactive set about each item would give
    // every id a signal of its own.
    const ids = new Set(this.selected);
    return this.scan?.items.filter((item) => ids.has(item.id)) ?? [];
  }

  #select(thresholdDays: number): void {
    // One new set rather than an add per id: each add signals on its own,
    // which for thousands of suggested items cost more than the first render.
    this.selected = new SvelteSet(suggestedIds(this.scan?.items ?? [], thresholdDays, this.now));
  }
}
