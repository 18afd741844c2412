// Handing the thread back between pieces of long work: the page's keys,
// frames and pointer events run in between.

/**
 * Runs `task` in a task of its own, after what is already queued (a key
 * press, a frame due). Unlike a zero timeout, it is never held back to the
 * timer's minimum delay when such tasks follow each other. Answers a cancel.
 */
export function nextTask(task: () => void): () => void {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    channel.port1.close();
    task();
  };
  channel.port2.postMessage(null);
  return () => channel.port1.close();
}

type Frames = Pick<Window, "requestAnimationFrame" | "cancelAnimationFrame">;

/**
 * Runs `task` once the next frame has been drawn: a frame callback runs
 * before the paint, so the task waits for the task after it. Without frames
 * (a window that is gone, a test page) it runs in the next task. Answers a
 * cancel.
 */
export function afterNextPaint(task: () => void, win: Frames | null = typeof window === "undefined" ? null : window): () => void {
  let frame = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const run = () => {
    frame = 0;
    timer = setTimeout(task, 0);
  };
  if (win?.requestAnimationFrame) frame = win.requestAnimationFrame(run);
  else run();
  return () => {
    if (frame) win?.cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}
