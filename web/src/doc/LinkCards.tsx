// Hover previews: resting the pointer on a link to another document of the
// folder for a moment (or focusing it and pressing Alt, the menu key or
// Shift+F10) shows a small card with that document, or the section the link
// names, rendered as the page renders it. A footnote reference shows its
// footnote; a link that would not open here says what following it would
// say. The card opens nothing and leaves the history alone.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from "react";
import { createPortal } from "react-dom";
import { NotePreview, NOTE_PATH_ATTR, dirName, rebaseLink } from "../../renderer";
import type { DocController } from "./controller";
import "./linkCards.css";

export const HOVER_MS = 400;
// Long enough to move the pointer from the link into the card.
const LEAVE_MS = 300;
/** The most text of a note a card renders. */
export const CARD_TEXT_LIMIT = 20_000;
const CARD_WIDTH = 440;
const CARD_HEIGHT = 340;
const GAP = 6;

type CardContent =
  | { kind: "doc"; rel: string; fragment: string | null }
  | { kind: "words"; title: string | null; text: string }
  | { kind: "footnote"; copy: Element };

interface Card {
  anchor: HTMLAnchorElement;
  content: CardContent;
}

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;

/** The footnote an in-page link points to, without its way back; null when it points elsewhere. */
function footnoteOf(href: string, pane: HTMLElement): Element | null {
  const id = href.slice(1);
  const note = [...pane.querySelectorAll(".footnotes li[id]")].find((li) => li.id === id);
  if (!note) return null;
  const copy = note.cloneNode(true) as Element;
  for (const back of copy.querySelectorAll(".data-footnote-backref, [data-footnote-backref]")) back.remove();
  return copy;
}

/** What the card for link `a` shows; null for links it has nothing to say about (web, mail, in-page). */
async function contentFor(a: HTMLAnchorElement, pane: HTMLElement, view: DocController, doc: string): Promise<CardContent | null> {
  const href = a.getAttribute("href") ?? "";
  if (href.startsWith("#")) {
    const copy = footnoteOf(href, pane);
    return copy ? { kind: "footnote", copy } : null;
  }
  if (href === "" || SCHEME.test(href)) return null;
  // A link inside an embedded note is written from that note's folder.
  const note = a.closest(`[${NOTE_PATH_ATTR}]`)?.getAttribute(NOTE_PATH_ATTR);
  const aim = await view.links.aim(note ? rebaseLink(href, note, dirName(doc)) : href, doc);
  switch (aim.kind) {
    case "doc":
      return { kind: "doc", rel: aim.rel, fragment: aim.fragment };
    case "outside":
      return {
        kind: "words",
        title: "This link is outside the open folder",
        text: `${aim.link.href} resolves outside the folder this window is confined to, so it can't open here.`,
      };
    case "note":
      return { kind: "words", title: null, text: aim.note };
    default:
      return null;
  }
}

function FootnoteCopy({ copy }: { copy: Element }) {
  const box = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    box.current?.replaceChildren(...[...copy.cloneNode(true).childNodes]);
  }, [copy]);
  return <div className="pm-hovercard__footnote" ref={box} />;
}

function CardBody({ content }: { content: CardContent }) {
  if (content.kind === "footnote") return <FootnoteCopy copy={content.copy} />;
  if (content.kind === "words") {
    return (
      <div className="pm-hovercard__words">
        {content.title && <strong>{content.title}</strong>}
        <p>{content.text}</p>
      </div>
    );
  }
  return (
    <>
      <div className="pm-hovercard__name">{content.rel}</div>
      <article className="pm-doc pm-hovercard__doc">
        <NotePreview
          path={content.rel}
          fragment={content.fragment}
          limit={CARD_TEXT_LIMIT}
          failed={(message) => (
            <div className="pm-hovercard__words" role="alert">
              <strong>Can't open this document</strong>
              <p>{message}</p>
            </div>
          )}
        />
      </article>
    </>
  );
}

/** Below the link, or above it where there is no room below; never past the window's edges. */
function placeOf(anchor: Element): { left: number; top: number; width: number } {
  const box = anchor.getBoundingClientRect();
  const width = Math.min(CARD_WIDTH, window.innerWidth - 2 * GAP);
  const left = Math.max(GAP, Math.min(box.left, window.innerWidth - width - GAP));
  const below = box.bottom + GAP;
  const top = below + CARD_HEIGHT <= window.innerHeight || box.top < CARD_HEIGHT + GAP ? below : box.top - GAP - CARD_HEIGHT;
  return { left, top: Math.max(GAP, top), width };
}

interface Props {
  view: DocController;
  /** The document shown, which holds the links. */
  doc: string;
}

export function LinkCards({ view, doc }: Props) {
  const pane = useSyncExternalStore(view.subscribe, () => view.getState().pane);
  const [card, setCard] = useState<Card | null>(null);
  const cardRef = useRef<HTMLDivElement>(null);
  const shown = useRef<HTMLAnchorElement | null>(null);
  shown.current = card?.anchor ?? null;
  const docRef = useRef(doc);
  docRef.current = doc;
  const hideTimer = useRef<ReturnType<typeof setTimeout>>();
  // Each card asked for: an answer for an older one is dropped.
  const asked = useRef(0);

  const hide = useCallback(() => {
    asked.current++;
    clearTimeout(hideTimer.current);
    setCard(null);
  }, []);
  const hideSoon = useCallback(() => {
    clearTimeout(hideTimer.current);
    hideTimer.current = setTimeout(hide, LEAVE_MS);
  }, [hide]);
  const stay = useCallback(() => clearTimeout(hideTimer.current), []);

  useEffect(() => hide, [doc, hide]);

  useEffect(() => {
    if (!pane) return;
    let showTimer: ReturnType<typeof setTimeout> | undefined;
    let waiting: HTMLAnchorElement | null = null;
    let altAlone = false;
    const linkOf = (target: EventTarget | null): HTMLAnchorElement | null => {
      const a = target instanceof Element ? target.closest("a[href]") : null;
      return a instanceof HTMLAnchorElement && pane.contains(a) ? a : null;
    };
    const open = async (a: HTMLAnchorElement) => {
      const ask = ++asked.current;
      const content = await contentFor(a, pane, view, docRef.current);
      if (ask !== asked.current || !a.isConnected) return;
      setCard(content ? { anchor: a, content } : null);
    };
    const over = (e: MouseEvent) => {
      const a = linkOf(e.target);
      if (!a) return;
      if (a === shown.current) return stay();
      if (a === waiting) return;
      waiting = a;
      clearTimeout(showTimer);
      showTimer = setTimeout(() => {
        waiting = null;
        void open(a);
      }, HOVER_MS);
    };
    const out = (e: MouseEvent) => {
      const a = linkOf(e.target);
      if (!a || a.contains(e.relatedTarget as Node | null)) return;
      if (a === waiting) {
        clearTimeout(showTimer);
        waiting = null;
      }
      if (a === shown.current) hideSoon();
    };
    const key = (e: KeyboardEvent) => {
      altAlone = e.key === "Alt" && !e.repeat;
      const a = linkOf(document.activeElement);
      if (a && (e.key === "ContextMenu" || (e.key === "F10" && e.shiftKey))) {
        e.preventDefault();
        void open(a);
      }
    };
    // Alt alone, let go: not the start of Alt+Left and the like.
    const keyUp = (e: KeyboardEvent) => {
      const a = linkOf(document.activeElement);
      if (e.key === "Alt" && altAlone && a) void open(a);
      altAlone = false;
    };
    const blur = (e: FocusEvent) => {
      const a = linkOf(e.target);
      if (a && a === shown.current && !cardRef.current?.contains(e.relatedTarget as Node | null)) hideSoon();
    };
    const scrolled = () => {
      clearTimeout(showTimer);
      waiting = null;
      if (shown.current) hide();
    };
    pane.addEventListener("mouseover", over);
    pane.addEventListener("mouseout", out);
    pane.addEventListener("keydown", key);
    pane.addEventListener("keyup", keyUp);
    pane.addEventListener("focusout", blur);
    pane.addEventListener("scroll", scrolled, { passive: true });
    return () => {
      clearTimeout(showTimer);
      pane.removeEventListener("mouseover", over);
      pane.removeEventListener("mouseout", out);
      pane.removeEventListener("keydown", key);
      pane.removeEventListener("keyup", keyUp);
      pane.removeEventListener("focusout", blur);
      pane.removeEventListener("scroll", scrolled);
    };
  }, [pane, view, stay, hide, hideSoon]);

  useEffect(() => {
    if (!card) return;
    const escape = (e: KeyboardEvent) => {
      if (e.key === "Escape") hide();
    };
    window.addEventListener("keydown", escape, true);
    return () => window.removeEventListener("keydown", escape, true);
  }, [card, hide]);

  if (!card || !card.anchor.isConnected) return null;
  const place = placeOf(card.anchor);
  return createPortal(
    <div
      className="pm-hovercard"
      role="tooltip"
      data-testid="hover-card"
      ref={cardRef}
      style={{ left: place.left, top: place.top, width: place.width, maxHeight: CARD_HEIGHT }}
      onMouseEnter={stay}
      onMouseLeave={hideSoon}
    >
      <CardBody content={card.content} />
    </div>,
    document.body,
  );
}
