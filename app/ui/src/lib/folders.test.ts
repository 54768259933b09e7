import { describe, expect, it } from 'vitest';
import { addRoot, isWholeDisk, isWithin, stripTrailingSlashes, wholeDiskText } from './folders';

const home = '/Users/you';

describe('addRoot', () => {
  const cases: { name: string; roots: string[]; picked: string; expected: ReturnType<typeof addRoot> }[] = [
    { name: 'adds to an empty list', roots: [], picked: '/Users/you/code', expected: { roots: ['/Users/you/code'] } },
    {
      name: 'strips trailing slashes',
      roots: [home],
      picked: '/Volumes/Work///',
      expected: { roots: [home, '/Volumes/Work'] }
    },
    { name: 'picked /Users/you/code/', roots: [], picked: '/Users/you/code/', expected: { roots: ['/Users/you/code'] } },
    { name: 'the root folder', roots: [home], picked: '/', expected: { refusal: wholeDiskText } },
    { name: 'slashes only', roots: [], picked: '///', expected: { refusal: wholeDiskText } },
    { name: 'a drive letter', roots: [], picked: 'C:', expected: { refusal: wholeDiskText } },
    { name: 'a drive root', roots: [], picked: 'd:\\', expected: { refusal: wholeDiskText } },
    { name: 'a drive root with a slash', roots: [], picked: 'C:/', expected: { refusal: wholeDiskText } },
    {
      name: 'a folder on a drive is allowed',
      roots: [],
      picked: 'C:\\code',
      expected: { roots: ['C:\\code'] }
    },
    {
      name: 'the home folder again reads ~',
      roots: [home],
      picked: '/Users/you',
      expected: { refusal: '~ is already included.' }
    },
    {
      name: 'a folder inside a listed one',
      roots: [home],
      picked: '/Users/you/code',
      expected: { refusal: '~/code is already included.' }
    },
    {
      name: 'a folder outside home keeps its full path in the refusal',
      roots: ['/Volumes/Work'],
      picked: '/Volumes/Work/src/',
      expected: { refusal: '/Volumes/Work/src is already included.' }
    },
    {
      name: 'replaces the listed folders it holds, keeping the others in order',
      roots: ['/Users/you/code', '/Volumes/Work', '/Users/you/work'],
      picked: '/Users/you',
      expected: { roots: ['/Volumes/Work', '/Users/you'] }
    },
    {
      name: 'a common prefix is not nesting',
      roots: ['/Users/you/code'],
      picked: '/Users/you/co',
      expected: { roots: ['/Users/you/code', '/Users/you/co'] }
    },
    {
      name: 'nor the other way round',
      roots: ['/Users/you/co'],
      picked: '/Users/you/code',
      expected: { roots: ['/Users/you/co', '/Users/you/code'] }
    },
    {
      name: 'letter case counts',
      roots: ['/Users/you/Code'],
      picked: '/Users/you/code',
      expected: { roots: ['/Users/you/Code', '/Users/you/code'] }
    },
    {
      name: 'a hand-edited root with a trailing slash still covers its folders',
      roots: ['/Users/you/'],
      picked: '/Users/you/code',
      expected: { refusal: '~/code is already included.' }
    },
    {
      name: 'a hand-edited "/" root covers everything',
      roots: ['/'],
      picked: '/srv/code',
      expected: { refusal: '/srv/code is already included.' }
    },
    {
      name: 'duplicate listed roots inside the pick both go',
      roots: ['/Users/you/code', '/Users/you/code', '/srv'],
      picked: '/Users/you',
      expected: { roots: ['/srv', '/Users/you'] }
    },
    {
      name: 'an empty listed text covers nothing',
      roots: [''],
      picked: '/srv',
      expected: { roots: ['', '/srv'] }
    }
  ];

  it.each(cases)('$name', ({ roots, picked, expected }) => {
    const before = [...roots];
    expect(addRoot(roots, picked, home)).toEqual(expected);
    // The given list is never changed.
    expect(roots).toEqual(before);
  });

  it('shows the path as given when there is no home folder', () => {
    expect(addRoot(['/a'], '/a/b', '')).toEqual({ refusal: '/a/b is already included.' });
  });
});

describe('path helpers', () => {
  it.each([
    ['/a/b/', '/a/b'],
    ['/a/b', '/a/b'],
    ['/', '/'],
    ['', '/'],
    ['a//', 'a']
  ])('stripTrailingSlashes(%j) is %j', (path, expected) => {
    expect(stripTrailingSlashes(path)).toBe(expected);
  });

  it.each([
    ['/', true],
    ['Z:', true],
    ['z:\\', true],
    ['C:\\\\', false],
    ['CD:', false],
    ['1:', false],
    ['/Volumes', false]
  ])('isWholeDisk(%j) is %s', (path, expected) => {
    expect(isWholeDisk(path)).toBe(expected);
  });

  it.each([
    ['/a/b', '/a', true],
    ['/a', '/a', true],
    ['/ab', '/a', false],
    ['/a', '/a/b', false],
    ['/a/b', '/a//', true],
    ['/a', '', false]
  ])('isWithin(%j, %j) is %s', (path, root, expected) => {
    expect(isWithin(path, root)).toBe(expected);
  });
});
