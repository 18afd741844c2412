// The resident memory of the engine's web processes that descend from this
// process (other readers and previews may run on the machine), in MB.
import { readdirSync, readFileSync } from "node:fs";

export function webProcessMb() {
  const parent = new Map();
  const names = new Map();
  for (const pid of readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const close = stat.lastIndexOf(")");
      names.set(pid, stat.slice(stat.indexOf("(") + 1, close));
      parent.set(pid, stat.slice(close + 2).split(" ")[1]);
    } catch {
      // gone meanwhile
    }
  }
  const ours = (pid) => {
    for (let at = pid; at && at !== "0"; at = parent.get(at)) if (at === String(process.pid)) return true;
    return false;
  };
  let kb = 0;
  for (const [pid, name] of names) {
    if (!name.startsWith("WebKitWebProces") || !ours(pid)) continue;
    try {
      kb += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
  }
  return kb / 1024;
}
