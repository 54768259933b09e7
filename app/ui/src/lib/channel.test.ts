import { afterEach, describe, expect, it, vi } from 'vitest';
import { ProgressChannel } from './channel';
import { stubBridge } from './fakeBridge';

// A bridge that keeps the one registered callback and records forgets.
function fakeBridge() {
  const record = { callback: undefined as ((payload: unknown) => void) | undefined, forgotten: [] as number[] };
  stubBridge({
    transformCallback: (callback) => {
      record.callback = callback;
      return 41;
    },
    unregisterCallback: (id) => void record.forgotten.push(id)
  });
  return record;
}

afterEach(() => vi.unstubAllGlobals());

const m0 = { index: 0, message: 'zero' };
const m1 = { index: 1, message: 'one' };
const endAt = (index: number) => ({ end: true, index });

describe('ProgressChannel', () => {
  it.each([
    { order: '1, 0, end', deliveries: [m1, m0, endAt(2)], forgottenAfter: 2 },
    { order: 'end, 0, 1', deliveries: [endAt(2), m0, m1], forgottenAfter: 2 },
    { order: '0, end, 1', deliveries: [m0, endAt(2), m1], forgottenAfter: 2 },
    { order: '0, 1, end', deliveries: [m0, m1, endAt(2)], forgottenAfter: 2 },
    { order: 'end first with no messages', deliveries: [endAt(0)], forgottenAfter: 0 }
  ])('hands on messages in order and forgets its id once complete: $order', ({ deliveries, forgottenAfter }) => {
    const record = fakeBridge();
    const received: string[] = [];
    const channel = new ProgressChannel<string>((message) => received.push(message));
    expect(channel.id).toBe(41);
    deliveries.forEach((payload, step) => {
      record.callback?.(payload);
      expect(record.forgotten).toEqual(step >= forgottenAfter ? [41] : []);
    });
    const messages = deliveries.filter((payload) => 'message' in payload).map((payload) => payload.message);
    expect(received).toEqual(messages.length === 0 ? [] : ['zero', 'one']);
  });

  it('hands on each message once, ignoring repeats and malformed payloads', () => {
    const record = fakeBridge();
    const received: string[] = [];
    new ProgressChannel<string>((message) => received.push(message));
    for (const payload of [m0, m0, null, 'text', { index: 'x', message: 'bad' }, m1, m1]) {
      record.callback?.(payload);
    }
    expect(received).toEqual(['zero', 'one']);
    expect(record.forgotten).toEqual([]);
  });

  it('travels as the bridge channel reference', () => {
    fakeBridge();
    const channel = new ProgressChannel();
    const hook = (channel as unknown as Record<string, () => string>)['__vantrelToIpc__'];
    expect(hook?.()).toBe('__CHANNEL__:41');
    expect(JSON.stringify({ onProgress: channel })).toBe('{"onProgress":"__CHANNEL__:41"}');
  });
});
