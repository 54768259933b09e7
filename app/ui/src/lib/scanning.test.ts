import { describe, expect, it } from 'vitest';
import {
  isIndeterminate,
  isMeasuring,
  measuredShare,
  measuringCounter,
  phasePosition,
  projectsCounter,
  stepState,
  steps,
  type StepState
} from './scanning';
import type { ScanPhase, ScanProgress } from './types';

function message(phase: string, counts: Partial<ScanProgress> = {}): ScanProgress {
  // A phase text the page does not know arrives as any other string.
  return { phase: phase as ScanPhase, folders: 0, found: 0, measured: 0, toMeasure: 0, current: '', ...counts };
}

describe('steps by phase', () => {
  const cases: { name: string; progress: ScanProgress | null; states: StepState[]; bar: 'indeterminate' | 'determinate'; measuring: boolean }[] = [
    { name: 'before the first message', progress: null, states: ['active', 'pending', 'pending', 'pending'], bar: 'indeterminate', measuring: false },
    { name: 'projects', progress: message('projects'), states: ['active', 'pending', 'pending', 'pending'], bar: 'indeterminate', measuring: false },
    { name: 'caches', progress: message('caches'), states: ['done', 'active', 'pending', 'pending'], bar: 'indeterminate', measuring: false },
    { name: 'devices', progress: message('devices'), states: ['done', 'done', 'active', 'pending'], bar: 'indeterminate', measuring: false },
    { name: 'measuring', progress: message('measuring'), states: ['done', 'done', 'done', 'active'], bar: 'determinate', measuring: true },
    { name: 'done', progress: message('done'), states: ['done', 'done', 'done', 'done'], bar: 'determinate', measuring: false },
    { name: 'an unknown phase', progress: message('indexing'), states: ['pending', 'pending', 'pending', 'pending'], bar: 'indeterminate', measuring: false },
    { name: 'an empty phase', progress: message(''), states: ['pending', 'pending', 'pending', 'pending'], bar: 'indeterminate', measuring: false }
  ];

  it.each(cases)('$name', ({ progress, states, bar, measuring }) => {
    const position = phasePosition(progress);
    expect(steps.map((_, index) => stepState(index, position))).toEqual(states);
    expect(isIndeterminate(position) ? 'indeterminate' : 'determinate').toBe(bar);
    expect(isMeasuring(position)).toBe(measuring);
  });

  it('lists the four steps in order with their labels', () => {
    expect(steps.map((step) => [step.id, step.label])).toEqual([
      ['projects', 'Searching your folders for projects'],
      ['caches', 'Checking package and build caches'],
      ['devices', 'Looking for simulators and emulators'],
      ['measuring', 'Measuring sizes']
    ]);
  });
});

describe('measuredShare', () => {
  it.each([
    ['no message', null, 0],
    ['nothing to measure', message('measuring', { measured: 0, toMeasure: 0 }), 0],
    ['none measured yet', message('measuring', { measured: 0, toMeasure: 8 }), 0],
    ['a quarter', message('measuring', { measured: 2, toMeasure: 8 }), 25],
    ['all', message('done', { measured: 8, toMeasure: 8 }), 100],
    ['more measured than announced stays full', message('measuring', { measured: 9, toMeasure: 8 }), 100]
  ])('%s', (_, progress, share) => {
    expect(measuredShare(progress)).toBe(share);
  });
});

describe('counters', () => {
  const english = new Intl.NumberFormat('en-US');
  const german = new Intl.NumberFormat('de-DE');

  it.each([
    [message('projects', { folders: 0, found: 0 }), english, '0 folders · 0 found'],
    [message('caches', { folders: 12_345, found: 1_000 }), english, '12,345 folders · 1,000 found'],
    [message('devices', { folders: 1_234_567, found: 999 }), german, '1.234.567 folders · 999 found']
  ])('projects counter %#', (progress, format, text) => {
    expect(projectsCounter(progress, format)).toBe(text);
  });

  it.each([
    [message('measuring', { measured: 0, toMeasure: 0 }), '0 of 0'],
    [message('measuring', { measured: 1234, toMeasure: 56789 }), '1234 of 56789']
  ])('measuring counter %#', (progress, text) => {
    expect(measuringCounter(progress)).toBe(text);
  });
});
