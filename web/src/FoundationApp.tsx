// The first screen of the reader until the application shell arrives: the
// folder and document the host was started with.
import { useEffect, useState } from "react";
import { hostBridge, invoke } from "./host/bridge";
import type { InitInfo } from "./host/protocol";

type State = { kind: "loading" } | { kind: "ready"; info: InitInfo } | { kind: "error"; text: string };

export function FoundationApp() {
  const [state, setState] = useState<State>({ kind: "loading" });

  useEffect(() => {
    const bridge = hostBridge();
    if (!bridge) {
      setState({ kind: "error", text: "This page runs inside parchlet-markdown." });
      return;
    }
    invoke(bridge, "get_init", {}).then(
      (info) => setState({ kind: "ready", info }),
      (text: unknown) => setState({ kind: "error", text: String(text) }),
    );
  }, []);

  if (state.kind === "loading") return <main className="pm-foundation">Loading…</main>;
  if (state.kind === "error") {
    return (
      <main className="pm-foundation">
        <p className="pm-foundation__error" role="alert">
          {state.text}
        </p>
      </main>
    );
  }
  const { root, initialDoc } = state.info;
  return (
    <main className="pm-foundation">
      <h1 className="pm-foundation__title">parchlet-markdown</h1>
      <dl className="pm-foundation__facts">
        <dt>Folder</dt>
        <dd className="pm-foundation__root" data-testid="root">
          {root ?? "No folder open"}
        </dd>
        <dt>First document</dt>
        <dd className="pm-foundation__doc" data-testid="initial-doc">
          {initialDoc ?? "None"}
        </dd>
      </dl>
    </main>
  );
}
