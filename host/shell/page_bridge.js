// Injected at document start into every page of the reader: the one object
// through which a page reaches its host. Kept free of any page dependency.
(() => {
  "use strict";
  if (window.__PM_HOST__) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.pm;
  if (!channel) return;

  const listeners = new Map();
  const dropHandlers = new Set();

  const errorText = (e) =>
    typeof e === "string" ? e : e && typeof e.message === "string" ? e.message : String(e);

  // Every answer travels as JSON text; every failure as the host's text.
  const send = (message) => {
    let body;
    try {
      body = JSON.stringify(message);
    } catch (e) {
      return Promise.reject(errorText(e));
    }
    return channel.postMessage(body).then(
      (text) => JSON.parse(text),
      (e) => Promise.reject(errorText(e)),
    );
  };

  const callShell = (op, args) => send({ shell: op, args: args || {} });

  const host = {
    invoke(cmd, args) {
      return send({ cmd: String(cmd), args: args === undefined ? {} : args });
    },
    listen(event, handler) {
      const name = String(event);
      let set = listeners.get(name);
      if (!set) listeners.set(name, (set = new Set()));
      const entry = (payload) => handler(payload);
      set.add(entry);
      return () => {
        set.delete(entry);
      };
    },
    shell: {
      openFolder: (options) => callShell("open_folder", options),
      openFile: (options) => callShell("open_file", options),
      saveFile: (options) => callShell("save_file", options),
      message: (options) => callShell("message", options),
      setTitle: (title) => callShell("set_title", { title: String(title) }),
      setZoom: (level) => callShell("set_zoom", { level: Number(level) }),
      closeWindow: () => callShell("close_window", {}),
      print: (paper) => callShell("print", paper || {}),
      onFileDrop(handler) {
        const entry = (paths) => handler(paths);
        dropHandlers.add(entry);
        return () => {
          dropHandlers.delete(entry);
        };
      },
    },
    // Called by the host; a throwing listener must not starve the others.
    __dispatch(event, payload) {
      const set = listeners.get(event);
      if (!set) return;
      for (const handler of Array.from(set)) {
        try {
          handler(payload);
        } catch (e) {
          console.error(e);
        }
      }
    },
    // The mouse's back and forward buttons, which the engine cannot deliver
    // itself, arrive from the shell as the release a browser would send: a
    // mouseup of button 3 or 4 where the pointer is.
    __buttonUp(button, x, y) {
      const target = document.elementFromPoint(x, y) || document.documentElement;
      if (!target) return;
      target.dispatchEvent(
        new MouseEvent("mouseup", {
          bubbles: true,
          cancelable: true,
          composed: true,
          view: window,
          button,
          buttons: 0,
          clientX: x,
          clientY: y,
        }),
      );
    },
    __drop(paths) {
      for (const handler of Array.from(dropHandlers)) {
        try {
          handler(paths.slice());
        } catch (e) {
          console.error(e);
        }
      }
    },
  };
  Object.freeze(host.shell);
  Object.defineProperty(window, "__PM_HOST__", { value: Object.freeze(host), writable: false, configurable: false });
})();
