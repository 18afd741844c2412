// What the end-to-end tests and the benchmarks both measure in a running
// reader or preview, beside the harness that starts and drives it.
import { readdirSync, readFileSync } from "node:fs";

// The page's busy stretches, seen by a 16 ms timer: each tick later than its
// interval is a stretch the page's thread could not answer. Both run in the
// page (pass them to ReaderSession.execute); the stop answers the longest
// stretch and how many passed 100 ms, in ms beyond the interval.
export function startBusyTimer() {
  clearInterval(window.__pmBusyTimer?.timer);
  const probe = (window.__pmBusyTimer = { gaps: [], last: performance.now() });
  probe.timer = setInterval(() => {
    const now = performance.now();
    probe.gaps.push(now - probe.last - 16);
    probe.last = now;
  }, 16);
  return true;
}

export function stopBusyTimer() {
  const probe = window.__pmBusyTimer;
  clearInterval(probe.timer);
  return { longest: Math.max(0, ...probe.gaps), over100: probe.gaps.filter((g) => g > 100).length };
}

// The page's busy stretches, finer grained: a message loop that takes its
// next turn as soon as the page lets it, each stretch between two turns kept
// as [from, to] in window.__pmTurns.spans. Both run in the page; a start
// again begins afresh, and the stop answers the longest stretch in ms.
export function startTurnProbe() {
  window.__pmTurns?.stop();
  const channel = new MessageChannel();
  const probe = (window.__pmTurns = { spans: [], on: true });
  probe.stop = () => {
    probe.on = false;
    return Math.max(0, ...probe.spans.map(([from, to]) => to - from));
  };
  let last = performance.now();
  channel.port1.onmessage = () => {
    const now = performance.now();
    probe.spans.push([last, now]);
    last = now;
    if (probe.on) setTimeout(() => channel.port2.postMessage(0), 0);
  };
  channel.port2.postMessage(0);
  return true;
}

export function stopTurnProbe() {
  return window.__pmTurns.stop();
}

// The resident memory of the engine's web processes that descend from this
// process (other readers and previews may run on the machine), in MB.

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
