// The page's one way to the native side: every command goes through the
// bridge the desktop shell injects as window.__VANTREL_IPC__ before the
// page's scripts run (shell/scripts/bridge.js documents it).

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

export type DeleteMode = 'trash' | 'permanent';

export interface Settings {
  onboarded: boolean;
  roots: string[];
  thresholdDays: number;
  deleteMode: DeleteMode;
  ignored: string[];
}

// The reply of get_state. The scan's shape matters only to the views.
export interface StartupState {
  settings: Settings;
  scan: unknown;
  home: string;
  platform: string;
  warning: string | null;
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

/** A rejection as the text the page shows. */
export function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  return 'Something went wrong.';
}
