// The page's side of the host channel, defined before any page script runs:
// window.chrome.webview.postMessage(value) sends value as JSON text to the
// host; the host's messages arrive as "message" events whose data is the
// posted value.
(() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.pmWebview;
  if (!handler) return;
  const target = new EventTarget();
  const webview = Object.freeze({
    postMessage(value) {
      handler.postMessage(JSON.stringify(value === undefined ? null : value));
    },
    addEventListener: target.addEventListener.bind(target),
    removeEventListener: target.removeEventListener.bind(target),
  });
  const chrome = window.chrome || {};
  Object.defineProperty(chrome, "webview", { value: webview, enumerable: true });
  if (!window.chrome) Object.defineProperty(window, "chrome", { value: chrome, enumerable: true });
  // The host calls this with the posted value; pages cannot replace it.
  Object.defineProperty(window, "__pmWebviewReceive", {
    value: (data) => target.dispatchEvent(new MessageEvent("message", { data })),
  });
})();
