// Long page work done a slice at a time, so that keys and painting are never
// held up for long: the work is a generator that yields between small steps,
// and the runner hands the page back once a slice has used its time.
import { nextTask } from "../../renderer/scheduling";

/** Time one slice may take before the page gets its turn. */
export const SLICE_MS = 8;

/** Resolves in a task of its own, after what is already queued has run. */
export function yieldToPage(): Promise<void> {
  return new Promise((resolve) => nextTask(resolve));
}

/**
 * Runs `steps` to its end, a slice at a time, starting after a yield.
 * Answers false as soon as `signal` is aborted: the rest is never run.
 */
export async function runInSlices(steps: Iterator<unknown>, signal: AbortSignal, budgetMs = SLICE_MS): Promise<boolean> {
  for (;;) {
    await yieldToPage();
    if (signal.aborted) return false;
    const deadline = performance.now() + budgetMs;
    do {
      if (steps.next().done) return true;
    } while (performance.now() < deadline);
  }
}

/** Runs `steps` to its end without a pause (small pages, tests). */
export function runAtOnce(steps: Iterator<unknown>): void {
  while (!steps.next().done);
}
