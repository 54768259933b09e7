// The page's one way to the native side: every command goes through the
// bridge the desktop shell injects as window.__VANTREL_IPC__ before the
// page's scripts run (shell/scripts/bridge.js documents it). In a browser
// the demo module installs a substitute with the same four operations.

import { ProgressChannel } from './channel';
import type {
  CleanProgress,
  CleanResult,
  DeleteMode,
  DiskSpace,
  FolderPickerOptions,
  Scan,
  ScanProgress,
  Settings,
  StartupState
} from './types';

export interface IpcBridge {
  invoke(command: string, args?: Record<string, unknown>, options?: unknown): Promise<unknown>;
  transformCallback(callback: (payload: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
  runCallback(id: number, payload: unknown): void;
  readonly serializeKey: string;
  readonly channelPrefix: string;
}

declare global {
  interface Window {
    __VANTREL_IPC__?: IpcBridge;
  }
}

export const missingBridgeText = 'The desktop bridge is not available.';

/** The shell's bridge, when the page runs inside the desktop shell. */
export function bridge(): IpcBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__VANTREL_IPC__;
}

export function hasBridge(): boolean {
  return bridge() !== undefined;
}

/** Sends one command; the promise is the bridge's, unchanged. */
export function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const ipc = bridge();
  if (!ipc) return Promise.reject(missingBridgeText);
  return ipc.invoke(command, args) as Promise<T>;
}

export function getState(): Promise<StartupState> {
  return invoke<StartupState>('get_state');
}

export function saveSettingsCommand(settings: Settings): Promise<null> {
  return invoke<null>('save_settings', { settings });
}

export function diskSpace(): Promise<DiskSpace | null> {
  return invoke<DiskSpace | null>('disk_space');
}

export function cancel(): Promise<null> {
  return invoke<null>('cancel');
}

export function ignoreItem(id: string, ignore: boolean): Promise<Settings> {
  return invoke<Settings>('ignore_item', { id, ignore });
}

export function startScanCommand(onMessage: (progress: ScanProgress) => void): Promise<Scan> {
  const onProgress = new ProgressChannel<ScanProgress>(onMessage);
  return invoke<Scan>('start_scan', { onProgress });
}

export function cleanItems(
  ids: string[],
  mode: DeleteMode,
  onMessage: (progress: CleanProgress) => void
): Promise<CleanResult> {
  const onProgress = new ProgressChannel<CleanProgress>(onMessage);
  return invoke<CleanResult>('clean_items', { ids, mode, onProgress });
}

/** The shell's folder picker: the chosen path, or null when cancelled. */
export function pickFolder(options: FolderPickerOptions): Promise<string | null> {
  return invoke<string | null>('shell:dialog:open', { options: Object.freeze({ ...options }) });
}

/** Shows one path or several in the desktop's file manager. */
export function revealItem(paths: string | string[]): Promise<null> {
  return invoke<null>('shell:opener:reveal_item_in_dir', {
    paths: Array.isArray(paths) ? paths : [paths]
  });
}

/** Hands a window move to the shell; a failure (no such operation) changes nothing. */
export function startDragging(): void {
  invoke<null>('shell:window:start_dragging').catch(() => {});
}

/** Toggles the window between its zoomed and its former size; failures are ignored. */
export function toggleMaximize(): void {
  invoke<null>('shell:window:toggle_maximize').catch(() => {});
}
