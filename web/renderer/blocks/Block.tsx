// What every kind of block shares: the index of kinds (index.tsx) says which
// fences each draws and whether it takes its size late, and each kind draws
// its boxes with `BlockBox`, which sets the class and the state that the
// page's unit skipping, its find and print rules and whatever waits for a
// whole document rely on.
import { createContext, createElement, forwardRef, useContext, type ComponentType, type HTMLAttributes, type ReactNode } from "react";
import type { Theme } from "../context";

/** What a kind of fenced block is drawn from. */
export interface FencedBlockProps {
  /** The fence's language word, as written; null for none. */
  lang: string | null;
  text: string;
  theme: Theme;
}

/** One row of the index of kinds. */
export interface BlockKind<P> {
  /** The fence languages it draws, as written (none for the picture, which comes from an image). */
  languages: readonly string[];
  /** For a kind that knows its blocks by more than the word: whether it draws this one too. */
  takes?: (lang: string | null, text: string) => boolean;
  component: ComponentType<P>;
  /** Takes its size only once drawn or loaded (see `LATE_SIZE_CLASS`). */
  lateSize: boolean;
}

/**
 * Marks the outer box of a block that takes its size only once it is drawn
 * or loaded (a picture, a diagram, a chart). A unit of the page holding one
 * is never left to the engine to skip with a guessed height: it would keep
 * that height once the block came in. The print and find rules for drawn
 * blocks name it too.
 */
export const LATE_SIZE_CLASS = "pm-late-size";

/**
 * A block is busy until it is on the page or has failed: what waits for a
 * whole document (export, printing, the tests) waits for no busy box
 * inside it.
 */
export const BUSY = '[aria-busy="true"]';

/** Whether the kind drawing this block takes its size late; `Drawn` sets it. */
const LateSize = createContext(false);

/** `props` drawn by `kind`, its boxes marked as its row says. */
export function Drawn<P extends object>({ kind, props }: { kind: BlockKind<P>; props: P }) {
  const Component = kind.component;
  return (
    <LateSize.Provider value={kind.lateSize}>
      <Component {...props} />
    </LateSize.Provider>
  );
}

export interface BlockBoxProps extends HTMLAttributes<HTMLElement> {
  /** A picture stands in a line of text: a span; any other block is a div. */
  tag?: "div" | "span";
  className: string;
  /** Still being drawn or loaded. */
  busy?: boolean;
  children?: ReactNode;
}

/**
 * The outer box of a block, as every kind draws it: the class its kind's
 * late size asks for and the busy state, so that neither is written twice.
 */
export const BlockBox = forwardRef<HTMLElement, BlockBoxProps>(function BlockBox({ tag = "div", className, busy = false, ...rest }, ref) {
  const late = useContext(LateSize);
  return createElement(tag, {
    ...rest,
    ref,
    className: late ? `${className} ${LATE_SIZE_CLASS}` : className,
    "aria-busy": busy || undefined,
  });
});
