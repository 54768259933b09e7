// Vantrel's command bridge, injected into every page of the app's own origin
// (vantrel://app) at document start, before the page's own scripts run.
//
// What the page uses, on window.__VANTREL_IPC__ (frozen):
//   invoke(command, args = {}, options)  -> Promise
//       Resolves with the command's JSON reply; rejects with the native
//       side's message text (a string). `options` is accepted and unused.
//       A message over the native side's limit is refused unsent.
//       Commands named "shell:<operation>" are the shell's own operations,
//       allowed only when "<operation>" is in the window's permission table:
//         shell:window:start_dragging   {}            -> null
//         shell:window:toggle_maximize  {}            -> null
//         shell:dialog:open             {options: {directory, multiple, title}}
//                                                      -> path text or null
//         shell:opener:reveal_item_in_dir {paths: [text, ...]} -> null
//         shell:app:name, shell:app:version, shell:app:identifier,
//         shell:app:shell_version                     -> text
//         shell:window:title -> text; shell:window:scale_factor -> number;
//         shell:window:inner_size, outer_size -> {width, height};
//         shell:window:inner_position, outer_position -> {x, y};
//         shell:window:is_maximized, is_minimized, is_fullscreen, is_focused,
//         is_decorated, is_resizable, is_visible      -> boolean
//       Every other name goes to the application's commands.
//   transformCallback(callback, once = false) -> number   registers a callback
//       under a random 32-bit id (never 0 nor one in use)
//   unregisterCallback(id)                                forgets it
//   runCallback(id, payload)                              the shell delivers
//   serializeKey: "__vantrelToIpc__"
//       An argument value with a method of this name is sent as its result;
//       a progress channel answers with its reference text.
//   channelPrefix: "__CHANNEL__:"
//       A channel reference is this prefix and the callback id in decimal.
(function () {
  "use strict";
  if (window.__VANTREL_IPC__) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const port = handlers && handlers.vantrel;
  if (!port) return;
  const post = port.postMessage.bind(port);
  const serializeKey = "__vantrelToIpc__";
  // The native side reads no message of more bytes of UTF-8 than this, and a
  // UTF-16 unit is at least a byte: a longer text is refused here with the
  // native side's words, before it is copied to the window's process. Both
  // values are written in at build time from the native side's own.
  const messageLimit = @PAGE_MESSAGE_LIMIT@;
  const oversizedText = @OVERSIZED_MESSAGE_TEXT@;
  const callbacks = new Map();
  // Ids are random, so another page's channel or a forged reference never
  // names a live callback by counting; taken before the page's scripts run.
  const randomValues = crypto.getRandomValues.bind(crypto);
  const idWord = new Uint32Array(1);

  function replacer(_key, value) {
    if (value !== null && typeof value === "object" &&
        typeof value[serializeKey] === "function") {
      return value[serializeKey]();
    }
    return value;
  }

  function invoke(command, args = {}, _options) {
    let message;
    try {
      message = JSON.stringify({ cmd: String(command), args: args }, replacer);
    } catch (e) {
      return Promise.reject(String(e && e.message ? e.message : e));
    }
    if (message.length > messageLimit) return Promise.reject(oversizedText);
    return post(message).then((answer) => {
      const reply = JSON.parse(answer);
      if (reply.ok) return reply.value;
      throw reply.error;
    });
  }

  function transformCallback(callback, once = false) {
    let id = 0;
    while (id === 0 || callbacks.has(id)) {
      randomValues(idWord);
      id = idWord[0];
    }
    callbacks.set(id, { callback, once: Boolean(once) });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, payload) {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    if (typeof entry.callback === "function") entry.callback(payload);
  }

  Object.defineProperty(window, "__VANTREL_IPC__", {
    value: Object.freeze({
      invoke,
      transformCallback,
      unregisterCallback,
      runCallback,
      serializeKey,
      channelPrefix: "__CHANNEL__:",
    }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
