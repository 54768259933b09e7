// The records the native side sends, in their JSON forms.

export type DeleteMode = 'trash' | 'permanent';
export type Group = 'projects' | 'caches' | 'devices';
export type Safety = 'safe' | 'rebuild' | 'review';
export type ScanPhase = 'projects' | 'caches' | 'devices' | 'measuring' | 'done';

export interface Settings {
  onboarded: boolean;
  roots: string[];
  thresholdDays: number;
  deleteMode: DeleteMode;
  ignored: string[];
}

export type Action =
  | { type: 'remove'; paths: string[] }
  | { type: 'simulator'; udid: string }
  | { type: 'runtime'; id: string };

export interface Item {
  id: string;
  group: Group;
  kind: string;
  title: string;
  subtitle: string;
  path: string;
  bytes: number;
  files: number;
  lastUsed: number | null;
  safety: Safety;
  restore: string;
  notes: string[];
  inUse: boolean;
  orphaned: boolean;
  action: Action;
}

export interface Scan {
  startedAt: number;
  finishedAt: number;
  roots: string[];
  items: Item[];
  unreadable: string[];
  unreadableCount: number;
  warnings: string[];
  cancelled: boolean;
}

export interface ScanProgress {
  phase: ScanPhase;
  folders: number;
  found: number;
  measured: number;
  toMeasure: number;
  current: string;
}

export interface CleanProgress {
  done: number;
  total: number;
  current: string;
}

export interface CleanOutcome {
  id: string;
  title: string;
  ok: boolean;
  bytes: number;
  trashed: boolean;
  error: string | null;
}

export interface CleanResult {
  outcomes: CleanOutcome[];
  freed: number;
  trashed: number;
  failed: number;
  cancelled: boolean;
}

export interface StartupState {
  settings: Settings;
  scan: Scan | null;
  home: string;
  platform: string;
  warning: string | null;
}

export interface DiskSpace {
  free: number;
  total: number;
}

export interface FolderPickerOptions {
  directory: boolean;
  multiple: boolean;
  title: string;
}
