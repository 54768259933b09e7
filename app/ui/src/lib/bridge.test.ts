import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  getState,
  hasBridge,
  invoke,
  missingBridgeText,
  pickFolder,
  revealItem,
  startDragging,
  toggleMaximize
} from './bridge';
import { stubBridge } from './fakeBridge';
import { errorText } from './format';

// A stand-in for the shell's injected bridge that records each call.
function fakeBridge(answer: (command: string, args: unknown) => Promise<unknown>) {
  const calls: { command: string; args: unknown }[] = [];
  stubBridge({
    invoke: (command, args) => {
      calls.push({ command, args });
      return answer(command, args);
    }
  });
  return calls;
}

const state = {
  settings: { onboarded: true, roots: ['/home/me'], thresholdDays: 30, deleteMode: 'trash', ignored: [] },
  scan: null,
  home: '/home/me',
  platform: 'linux',
  warning: null
};

afterEach(() => vi.unstubAllGlobals());

describe('bridge', () => {
  it('sends get_state with an empty argument object and returns the reply', async () => {
    const calls = fakeBridge(async () => state);
    expect(hasBridge()).toBe(true);
    await expect(getState()).resolves.toEqual(state);
    expect(calls).toEqual([{ command: 'get_state', args: {} }]);
  });

  it('passes arguments unchanged and the native rejection text through', async () => {
    const calls = fakeBridge(async (command) => {
      throw `Unknown command ${command}.`;
    });
    await expect(invoke('frobnicate', { id: 'x', ignore: true })).rejects.toBe('Unknown command frobnicate.');
    expect(calls).toEqual([{ command: 'frobnicate', args: { id: 'x', ignore: true } }]);
  });

  it('rejects without calling anything when the page has no bridge', async () => {
    expect(hasBridge()).toBe(false);
    await expect(getState()).rejects.toBe(missingBridgeText);
    vi.stubGlobal('window', {});
    expect(hasBridge()).toBe(false);
    await expect(getState()).rejects.toBe(missingBridgeText);
  });
});

describe('shell operations', () => {
  it('sends one path or several to the reveal operation as a list, and the picker its options', async () => {
    const calls = fakeBridge(async () => null);
    await revealItem('/home/me/a');
    await revealItem(['/home/me/a', '/home/me/b']);
    await pickFolder({ directory: true, multiple: false, title: 'Add a folder' });
    expect(calls).toEqual([
      { command: 'shell:opener:reveal_item_in_dir', args: { paths: ['/home/me/a'] } },
      { command: 'shell:opener:reveal_item_in_dir', args: { paths: ['/home/me/a', '/home/me/b'] } },
      { command: 'shell:dialog:open', args: { options: { directory: true, multiple: false, title: 'Add a folder' } } }
    ]);
  });

  // A rejection left unhandled would fail the run.
  it('ignores a refused window move or zoom', async () => {
    const calls = fakeBridge(async (command) => Promise.reject(`Unknown command ${command}`));
    startDragging();
    toggleMaximize();
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(calls.map((call) => call.command)).toEqual(['shell:window:start_dragging', 'shell:window:toggle_maximize']);
  });
});

describe('errorText', () => {
  it.each([
    ['a text', 'Scan first.', 'Scan first.'],
    ['an error object', new Error('broken'), 'broken'],
    ['a number', 42, 'Something went wrong.'],
    ['null', null, 'Something went wrong.']
  ])('of %s', (_label, reason, text) => {
    expect(errorText(reason)).toBe(text);
  });
});
