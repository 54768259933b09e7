// A stand-in for the desktop shell's bridge, put into the page before its own
// scripts run. It answers the page's commands from a fixture, records every
// call, and fails or holds a command on demand, so the browser tests reach the
// failure paths and the Linux texts the sample data never shows.
//
// window.__testBridge, for the tests:
//   calls                 every command as {cmd, args} (args as the shell would see them)
//   count(cmd)            how many times cmd was sent
//   config                the fixture; tests may change it (e.g. config.fail.save_settings)
//   progress(message)     sends one scan progress message (with config.holdScan)
//   finishScan()          lets a held scan answer
//   releaseState()        lets a held get_state answer
//   release(cmd)          lets the held calls of cmd (config.hold) answer, and later ones at once
//   repliedAt             performance.now() when the last scan answered
//   stateRepliedAt        performance.now() when get_state last answered
// eslint-disable-next-line no-unused-vars
function installTestBridge(config) {
  'use strict';
  const serializeKey = '__vantrelToIpc__';
  const channelPrefix = '__CHANNEL__:';
  const callbacks = new Map();
  const calls = [];
  let nextId = 1;
  let cancelled = false;
  let scanRun = null;
  let stateGate = null;
  const held = [];

  config.fail = config.fail || {};
  config.delay = config.delay || {};
  config.hold = config.hold || [];
  config.cleanFailures = config.cleanFailures || {};

  const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms || 0));
  const clone = (value) => JSON.parse(JSON.stringify(value));

  // Arguments travel as the shell sends them: a channel becomes its reference.
  function wire(args) {
    return JSON.parse(
      JSON.stringify(args, (_key, value) =>
        value !== null && typeof value === 'object' && typeof value[serializeKey] === 'function'
          ? value[serializeKey]()
          : value
      )
    );
  }

  function channelOf(reference) {
    if (typeof reference !== 'string' || !reference.startsWith(channelPrefix)) {
      throw 'The progress channel is missing.';
    }
    const id = Number(reference.slice(channelPrefix.length));
    let index = 0;
    return {
      send(message) {
        runCallback(id, { index: index, message: message });
        index += 1;
      },
      end() {
        runCallback(id, { end: true, index: index });
      }
    };
  }

  function nowSeconds() {
    return Math.floor(Date.now() / 1000);
  }

  function freshScan(items) {
    const base = config.scan || {};
    return Object.assign(clone(base), {
      startedAt: nowSeconds() - 2,
      finishedAt: nowSeconds(),
      items: clone(items).filter((item) => !config.settings.ignored.includes(item.id)),
      cancelled: false
    });
  }

  async function startScan(args) {
    const channel = channelOf(args.onProgress);
    cancelled = false;
    if (config.fail.start_scan) {
      await wait(config.delay.start_scan);
      throw config.fail.start_scan;
    }
    let finish;
    const finished = new Promise((resolve) => (finish = resolve));
    scanRun = { channel: channel, finish: finish };
    for (const message of config.scanSteps || []) {
      if (cancelled) break;
      channel.send(message);
      await wait(config.stepMs || 20);
    }
    if (config.holdScan && !cancelled) await finished;
    scanRun = null;
    channel.end();
    if (cancelled) {
      return Object.assign(freshScan([]), { cancelled: true });
    }
    const next = freshScan(config.nextItems || (config.scan ? config.scan.items : []));
    config.scan = next;
    window.__testBridge.repliedAt = performance.now();
    return next;
  }

  async function cleanItems(args) {
    const channel = channelOf(args.onProgress);
    cancelled = false;
    if (config.fail.clean_items) throw config.fail.clean_items;
    const items = (config.scan ? config.scan.items : []).filter((item) =>
      args.ids.includes(item.id)
    );
    const result = { outcomes: [], freed: 0, trashed: 0, failed: 0, cancelled: false };
    for (let n = 0; n < items.length; n += 1) {
      if (cancelled) {
        result.cancelled = true;
        break;
      }
      const item = items[n];
      channel.send({ done: n, total: items.length, current: item.title });
      await wait(config.cleanStepMs || 20);
      const error = config.cleanFailures[item.id];
      if (error) {
        result.failed += 1;
        result.outcomes.push({ id: item.id, title: item.title, ok: false, bytes: 0, trashed: false, error: error });
        continue;
      }
      const trashed = args.mode === 'trash' && item.action.type === 'remove';
      if (trashed) result.trashed += item.bytes;
      else result.freed += item.bytes;
      result.outcomes.push({ id: item.id, title: item.title, ok: true, bytes: item.bytes, trashed: trashed, error: null });
    }
    channel.send({ done: items.length, total: items.length, current: '' });
    channel.end();
    const gone = result.outcomes.filter((outcome) => outcome.ok).map((outcome) => outcome.id);
    if (config.scan) {
      config.scan.items = config.scan.items.filter((item) => !gone.includes(item.id));
    }
    return result;
  }

  async function handle(cmd, args) {
    if (config.delay[cmd]) await wait(config.delay[cmd]);
    if (config.hold.includes(cmd)) await new Promise((resolve) => held.push({ cmd: cmd, resolve: resolve }));
    if (cmd !== 'start_scan' && cmd !== 'clean_items' && config.fail[cmd]) throw config.fail[cmd];
    switch (cmd) {
      case 'get_state':
        if (config.holdState) await new Promise((resolve) => (stateGate = resolve));
        window.__testBridge.stateRepliedAt = performance.now();
        return {
          settings: clone(config.settings),
          scan: config.scan ? clone(config.scan) : null,
          home: config.home,
          platform: config.platform,
          warning: config.warning || null
        };
      case 'save_settings':
        config.settings = clone(args.settings);
        return null;
      case 'disk_space':
        return config.disk === undefined ? { free: 52e9, total: 512e9 } : config.disk;
      case 'cancel':
        cancelled = true;
        if (scanRun) scanRun.finish();
        return null;
      case 'ignore_item': {
        const ignored = config.settings.ignored.filter((id) => id !== args.id);
        if (args.ignore) ignored.push(args.id);
        config.settings = Object.assign({}, config.settings, { ignored: ignored });
        if (args.ignore && config.scan) {
          config.scan.items = config.scan.items.filter((item) => item.id !== args.id);
        }
        return clone(config.settings);
      }
      case 'start_scan':
        return startScan(args);
      case 'clean_items':
        return cleanItems(args);
      case 'shell:dialog:open':
        return config.pick === undefined ? null : config.pick;
      case 'shell:opener:reveal_item_in_dir':
      case 'shell:window:start_dragging':
      case 'shell:window:toggle_maximize':
        return null;
      default:
        throw 'Unknown command ' + cmd;
    }
  }

  function invoke(command, args, _options) {
    let sent;
    try {
      sent = wire(args === undefined ? {} : args);
    } catch (e) {
      return Promise.reject(String(e));
    }
    calls.push({ cmd: String(command), args: sent });
    return handle(String(command), sent);
  }

  function transformCallback(callback, once) {
    const id = nextId;
    nextId += 1;
    callbacks.set(id, { callback: callback, once: Boolean(once) });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, payload) {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.callback(payload);
  }

  Object.defineProperty(window, '__VANTREL_IPC__', {
    value: Object.freeze({
      invoke: invoke,
      transformCallback: transformCallback,
      unregisterCallback: unregisterCallback,
      runCallback: runCallback,
      serializeKey: serializeKey,
      channelPrefix: channelPrefix
    }),
    writable: false,
    configurable: false,
    enumerable: false
  });

  window.__testBridge = {
    calls: calls,
    config: config,
    count: (cmd) => calls.filter((call) => call.cmd === cmd).length,
    callbackCount: () => callbacks.size,
    progress: (message) => {
      if (scanRun) scanRun.channel.send(message);
    },
    finishScan: () => {
      if (scanRun) scanRun.finish();
    },
    releaseState: () => {
      if (stateGate) stateGate();
    },
    release: (cmd) => {
      config.hold = config.hold.filter((name) => name !== cmd);
      for (const call of held.splice(0)) {
        if (call.cmd === cmd) call.resolve();
        else held.push(call);
      }
    }
  };
}
