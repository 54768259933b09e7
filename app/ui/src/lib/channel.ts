// A progress channel of one long command call: the shell numbers its
// deliveries from 0 and ends with {end: true, index: <count>}; they may
// arrive out of order, and the receiver sees each message once, in order.

import { bridge } from './bridge';

const defaultSerializeKey = '__vantrelToIpc__';
const defaultChannelPrefix = '__CHANNEL__:';

interface Delivery {
  index?: unknown;
  message?: unknown;
  end?: unknown;
}

export class ProgressChannel<T> {
  readonly id: number;
  onMessage: (message: T) => void;
  #next = 0;
  #held = new Map<number, T>();
  #endIndex: number | undefined;
  #prefix: string;

  constructor(onMessage: (message: T) => void = () => {}) {
    const ipc = bridge();
    this.onMessage = onMessage;
    this.#prefix = ipc?.channelPrefix ?? defaultChannelPrefix;
    this.id = ipc ? ipc.transformCallback((payload) => this.#receive(payload), false) : 0;
    const key = ipc?.serializeKey ?? defaultSerializeKey;
    // The bridge's serialisation hook: the channel travels as its reference.
    Object.defineProperty(this, key, { value: () => this.toJSON(), enumerable: false });
  }

  toJSON(): string {
    return `${this.#prefix}${this.id}`;
  }

  #receive(payload: unknown): void {
    if (payload === null || typeof payload !== 'object') return;
    const delivery = payload as Delivery;
    const index = typeof delivery.index === 'number' ? delivery.index : NaN;
    if (!Number.isInteger(index)) return;
    if ('end' in delivery) {
      if (index === this.#next) this.#forget();
      else this.#endIndex = index;
      return;
    }
    if (index < this.#next) return;
    if (index !== this.#next) {
      this.#held.set(index, delivery.message as T);
      return;
    }
    this.#hand(delivery.message as T);
    while (this.#held.has(this.#next)) {
      const held = this.#held.get(this.#next) as T;
      this.#held.delete(this.#next);
      this.#hand(held);
    }
    if (this.#next === this.#endIndex) this.#forget();
  }

  #hand(message: T): void {
    this.#next += 1;
    this.onMessage(message);
  }

  #forget(): void {
    bridge()?.unregisterCallback(this.id);
  }
}
