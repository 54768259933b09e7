import { describe, expect, it } from 'vitest';
import { ignoredLabel } from './settings';

describe('ignoredLabel', () => {
  it.each([
    ['sim:8F1C2A3B-0000-4000-8000-000000000001', 'Simulator 8F1C2A3B-0000-4000-8000-000000000001'],
    ['runtime:5E6F7A8B-0000-4000-8000-000000000002', 'Simulator runtime 5E6F7A8B-0000-4000-8000-000000000002'],
    ['sim:', 'Simulator '],
    ['/home/me/code/app/node_modules', '~/code/app/node_modules'],
    ['/home/me', '~'],
    ['/home/meta/x', '/home/meta/x'],
    ['/opt/cache', '/opt/cache'],
    ['simulator/path', 'simulator/path'],
    ['Sim:upper', 'Sim:upper']
  ])('%s reads %s', (id, label) => {
    expect(ignoredLabel(id, '/home/me')).toBe(label);
  });
});
