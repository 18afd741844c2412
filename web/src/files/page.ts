// Chooses this page's implementation once: the host binding inside the
// reader, the development fixture in a plain browser.
import { bindInvoke, hostBridge } from "../host/bridge";
import { createFileAccess, type FileAccess } from "./fileAccess";
import { FixtureHost } from "./fixture";
import { pageHostCalls, type HostCalls } from "../host/hostCalls";

export interface PageServices {
  files: FileAccess;
  host: HostCalls | null;
}

export function pageServices(): PageServices {
  const bridge = hostBridge();
  if (!bridge) return { files: new FixtureHost().fileAccess(), host: null };
  const files = createFileAccess(
    {
      invoke: bindInvoke(bridge),
      openFolder: (options) => bridge.shell.openFolder(options),
      openFile: (options) => bridge.shell.openFile(options),
    },
    false,
  );
  return { files, host: pageHostCalls() };
}
