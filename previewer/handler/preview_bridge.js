// window.__PREVIEW_BRIDGE__, the page's way back to the preview object, run
// at document start right after window.__PREVIEW__ is set: the host calls
// this function with the origin the document's folder is served under. The
// messages it posts are those of web/src/preview/protocol.ts.
(documentOrigin) => {
  const post = (message) => window.chrome.webview.postMessage(message);
  window.__PREVIEW_BRIDGE__ = {
    // Only "./", "/" and "\" lead-ins are dropped: a name may begin with a
    // dot (".attachments/x.png"). Each segment is percent-encoded, so that
    // "%", "#" and "?" in a name stay part of it instead of ending the path.
    assetUrl: (r) =>
      Promise.resolve(
        documentOrigin + "/" + String(r).replace(/^(?:\.\/|[/\\])+/, "").split("/").map(encodeURIComponent).join("/"),
      ),
    openExternal: (u) => {
      post({ t: "ext", u: String(u) });
    },
    openInApp: (r) => {
      post({ t: "app", r: r ? String(r) : "" });
    },
  };
}
