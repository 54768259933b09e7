// For unit tests: puts a stand-in for the shell's bridge into the page.
// Operations not given do nothing; the two constants are the shell's.

import { vi } from 'vitest';
import type { IpcBridge } from './bridge';

export function stubBridge(parts: Partial<IpcBridge>): IpcBridge {
  const ipc: IpcBridge = {
    invoke: () => Promise.resolve(null),
    transformCallback: () => 1,
    unregisterCallback: () => {},
    runCallback: () => {},
    serializeKey: '__vantrelToIpc__',
    channelPrefix: '__CHANNEL__:',
    ...parts
  };
  vi.stubGlobal('window', { __VANTREL_IPC__: ipc });
  return ipc;
}
