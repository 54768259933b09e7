// What the scanning view draws from the latest progress message.

import type { ScanProgress } from './types';

export type StepId = 'projects' | 'caches' | 'devices' | 'measuring';
export type StepState = 'done' | 'active' | 'pending';

export const steps: readonly { id: StepId; label: string }[] = [
  { id: 'projects', label: 'Searching your folders for projects' },
  { id: 'caches', label: 'Checking package and build caches' },
  { id: 'devices', label: 'Looking for simulators and emulators' },
  { id: 'measuring', label: 'Measuring sizes' }
];

const phases: readonly string[] = ['projects', 'caches', 'devices', 'measuring', 'done'];
const measuringPosition = 3;

/**
 * 0 to 4 for projects … done; 0 before the first message; null for a phase
 * this page does not know (no step is then done or active).
 */
export function phasePosition(progress: ScanProgress | null): number | null {
  if (progress === null) return 0;
  const position = phases.indexOf(progress.phase);
  return position < 0 ? null : position;
}

export function stepState(step: number, position: number | null): StepState {
  if (position === null) return 'pending';
  if (step < position) return 'done';
  return step === position ? 'active' : 'pending';
}

/** The bar slides until measuring starts, and for a phase it does not know. */
export function isIndeterminate(position: number | null): boolean {
  return position === null || position < measuringPosition;
}

export function isMeasuring(position: number | null): boolean {
  return position === measuringPosition;
}

/** Per cent of the items measured, 0 when there is nothing to measure. */
export function measuredShare(progress: ScanProgress | null): number {
  if (progress === null || progress.toMeasure === 0) return 0;
  return Math.min(100, Math.max(0, (progress.measured / progress.toMeasure) * 100));
}

const grouping = new Intl.NumberFormat();

/** "{folders} folders · {found} found", with the locale's digit grouping. */
export function projectsCounter(progress: ScanProgress, format: Intl.NumberFormat = grouping): string {
  return `${format.format(progress.folders)} folders · ${format.format(progress.found)} found`;
}

/** "{measured} of {toMeasure}", plain numbers. */
export function measuringCounter(progress: ScanProgress): string {
  return `${progress.measured} of ${progress.toMeasure}`;
}
