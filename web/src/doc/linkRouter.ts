// The link router: where a link of a shown document leads, as the host
// resolves it, and following it there: another document of the root, the
// question before leaving the folder, a mail address, or a note.
import { decodePath, dirName, joinPath } from "../../renderer";
import type { FileAccess } from "../files/fileAccess";
import { errorMessage } from "../../renderer/errorMessage";
import { isMailLink, isMarkdownPath, relativeToRoot, splitHref } from "./links";

export interface OutsideLink {
  href: string;
  targetAbs: string;
  higherAbs: string;
}

/** Where a link leads (`LinkRouter.aim`). */
export type LinkAim =
  | { kind: "doc"; rel: string; fragment: string | null }
  | { kind: "outside"; link: OutsideLink }
  | { kind: "mail" }
  | { kind: "note"; note: string }
  | { kind: "none" };

export interface RouterDeps {
  files: FileAccess;
  root(): string | null;
  raiseNote(text: string): void;
}

/** What following a link does to the document view. */
export interface RouterView {
  open(rel: string, anchor: string | null): void;
  /** The link outside the folder the reader is being asked about, if any. */
  outside(): OutsideLink | null;
  setOutside(link: OutsideLink | null): void;
}

const ignore = () => {};

export class LinkRouter {
  constructor(
    private readonly deps: RouterDeps,
    private readonly view: RouterView,
  ) {}

  /**
   * Where a link leads, as following it would find: a document of the root
   * (with its anchor), a place outside the root, a mail address, or only a
   * note to raise. `from` is the document that holds the link. Nothing is
   * opened, so the hover cards ask it too.
   */
  aim = async (href: string, from: string): Promise<LinkAim> => {
    if (isMailLink(href)) return { kind: "mail" };
    const { path: raw, fragment } = splitHref(href);
    if (!raw) return { kind: "none" };
    const path = decodePath(raw);
    const { files, root } = this.deps;
    let answer;
    try {
      answer = await files.resolveLink(from, path);
    } catch (e) {
      return { kind: "note", note: `Couldn't resolve that link: ${errorMessage(e)}` };
    }
    if (!answer.inRoot) return { kind: "outside", link: { href: path, targetAbs: answer.targetAbs, higherAbs: answer.higherAbs } };
    if (!isMarkdownPath(path)) return { kind: "note", note: `Can't open "${path}" in the reader (not a markdown file).` };
    return { kind: "doc", rel: relativeToRoot(root(), answer.targetAbs) ?? joinPath(dirName(from), path), fragment };
  };

  /** Follows a link: `from` is the document that holds it. */
  route = async (href: string, from: string) => {
    const aim = await this.aim(href, from);
    // The host asks the user first before a mail address; its answer, a refusal included, needs no words here.
    if (aim.kind === "mail") this.deps.files.openExternal(href).catch(ignore);
    else if (aim.kind === "outside") this.view.setOutside(aim.link);
    else if (aim.kind === "note") this.deps.raiseNote(aim.note);
    else if (aim.kind === "doc") this.view.open(aim.rel, aim.fragment);
  };

  cancelOutside = () => this.view.setOutside(null);

  openOutsideTarget = () => this.leaveFolder((o) => o.targetAbs, (o) => `Couldn't open "${o.targetAbs}" — it may not exist.`);
  openOutsideHigher = () => this.leaveFolder((o) => o.higherAbs, (o) => `Couldn't open "${o.higherAbs}".`);

  private leaveFolder(path: (o: OutsideLink) => string, failure: (o: OutsideLink) => string) {
    const outside = this.view.outside();
    if (!outside) return;
    this.view.setOutside(null);
    this.deps.files.openPath(path(outside)).catch(() => this.deps.raiseNote(failure(outside)));
  }
}
