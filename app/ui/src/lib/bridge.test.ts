import { afterEach, describe, expect, it, vi } from 'vitest';
import { getState, hasBridge, invoke, missingBridgeText, type IpcBridge } from './bridge';
import { errorText } from './format';

// A stand-in for the shell's injected bridge that records each call.
function fakeBridge(answer: (command: string, args: unknown) => Promise<unknown>) {
  const calls: { command: string; args: unknown }[] = [];
  const ipc: IpcBridge = {
    invoke: (command, args) => {
      calls.push({ command, args });
      return answer(command, args);
    },
    transformCallback: () => 1,
    unregisterCallback: () => {},
    runCallback: () => {},
    serializeKey: '__vantrelToIpc__',
    channelPrefix: '__CHANNEL__:'
  };
  vi.stubGlobal('window', { __VANTREL_IPC__: ipc });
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
