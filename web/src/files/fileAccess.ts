// The interface's one gateway to the confined folder and to everything that
// leaves the page. The same operations run over the host's bridge or over the
// in-memory development fixture; both speak the host's command language.
import type { AssetSource } from "../../renderer";
import type { FileFilterSpec } from "../host/bridge";
import type { SearchOptions } from "../search/searchOptions";
import {
  isOutOfRoot,
  type Backlink,
  type CommandAnswer,
  type CommandArgs,
  type CommandName,
  type FileStat,
  type HostErrorCode,
  type InitInfo,
  type Invoke,
  type LinkResolution,
  type PdfJob,
  type Recents,
  type SearchResult,
  type TreeNode,
} from "../host/protocol";
import { errorMessage } from "../../renderer/errorMessage";
import { readInParts, type TextInParts } from "./textInParts";

export type RecentKind = "folder" | "doc";
export type Theme = "light" | "dark";

export interface FileAccess extends AssetSource {
  readonly isMock: boolean;
  getInit(): Promise<InitInfo>;
  rootPath(): Promise<string | null>;
  tree(includeData: boolean): Promise<TreeNode | null>;
  readText(rel: string): Promise<string>;
  /** The same read, with the start of a long text as soon as it is in (where the gateway reads in parts). */
  readTextInParts?(rel: string): TextInParts;
  stat(rel: string): Promise<FileStat>;
  assetUrl(rel: string): Promise<string>;
  recents(): Promise<Recents>;
  addRecent(kind: RecentKind, path: string): Promise<void>;
  removeRecent(kind: RecentKind, path: string): Promise<void>;
  pickFolder(): Promise<string | null>;
  pickFile(): Promise<string | null>;
  /** Callers act only on "rooted". */
  openPath(path: string): Promise<CommandAnswer<"open_path">>;
  /** openPath for a path chosen as a folder: fails with "not_found" unless it is one. */
  openFolder(path: string): Promise<CommandAnswer<"open_folder">>;
  resolveLink(docRel: string, href: string): Promise<LinkResolution>;
  openExternal(url: string): Promise<void>;
  /** Without `options`, or with all of them off, the plain search. */
  searchFolder(query: string, includeData: boolean, options?: SearchOptions): Promise<SearchResult[] | null>;
  /** The find bar's regular expression over the page's texts, on the host's engine. */
  findPattern(pattern: string, texts: string[], options: SearchOptions): Promise<number[][]>;
  backlinks(rel: string): Promise<Backlink[] | null>;
  /** `docRel`, the exported document, is where the save dialog starts. */
  exportHtml(defaultName: string, html: string, docRel?: string): Promise<string | null>;
  /** `pdf`: the print window opens to export the document as PDF at once. */
  printDocument(rel: string, theme: Theme, wide: boolean, pdf?: boolean): Promise<void>;
  /** Asks where to save, then prints the calling page there as a finished PDF. */
  exportPdf(defaultName: string, job: PdfJob, docRel?: string): Promise<string | null>;
}

/** What a FileAccess needs underneath: the host's commands and its open dialogs. */
export interface Transport {
  invoke: Invoke;
  openFolder(options: { title?: string }): Promise<unknown>;
  openFile(options: { title?: string; filters: FileFilterSpec[] }): Promise<unknown>;
}

export class OutOfRootError extends Error {
  constructor(path: string) {
    super(`Refused: "${path}" is outside the document folder.`);
    this.name = "OutOfRootError";
  }
}

export const MARKDOWN_FILTER: FileFilterSpec = { name: "Markdown", extensions: ["md", "markdown"] };

/** What a picture placeholder says for a file in the folder that is of no picture type the reader shows. */
export const UNSUPPORTED_PICTURE = "not a picture type the reader can show";

// An out-of-folder refusal names the path the caller asked for; a picture
// of a type the host does not serve says so in words; every other failure
// keeps the host's text.
export function mapHostError(e: unknown, args: CommandArgs<CommandName>): Error {
  const text = errorMessage(e);
  if (text === ("unsupported_type" satisfies HostErrorCode)) return new Error(UNSUPPORTED_PICTURE);
  if (isOutOfRoot(text)) {
    const named = "rel" in args ? args.rel : "path" in args ? args.path : "";
    return new OutOfRootError(named);
  }
  return new Error(text);
}

// A dialog answers one path, or anything else, which counts as a cancel.
function singlePath(answer: unknown): string | null {
  if (typeof answer === "string" && answer !== "") return answer;
  if (Array.isArray(answer) && answer.length === 1 && typeof answer[0] === "string" && answer[0] !== "") return answer[0];
  return null;
}

export function createFileAccess(transport: Transport, isMock: boolean): FileAccess {
  let root: string | null = null;

  const send = async <C extends CommandName>(cmd: C, args: CommandArgs<C>): Promise<CommandAnswer<C>> => {
    try {
      return await transport.invoke(cmd, args);
    } catch (e) {
      throw mapHostError(e, args);
    }
  };
  const pick = (dialog: () => Promise<unknown>) => dialog().then(singlePath, () => null);
  // Reads of one file asked for in the same task share one answer: after a
  // reload the document, the source view and the status bar's word count
  // all want the text, and a large file should cross the bridge once. A
  // read asked for later is a read of its own, so nobody is handed text
  // older than their asking.
  const reading = new Map<string, TextInParts>();
  const readTextInParts = (rel: string) => {
    let read = reading.get(rel);
    if (!read) {
      read = readInParts(
        (offset, length) => send("fs_read_part", { rel, offset, length }),
        () => send("fs_read_text", { rel }),
      );
      reading.set(rel, read);
      queueMicrotask(() => reading.delete(rel));
    }
    return read;
  };
  const readText = (rel: string) => readTextInParts(rel).whole;

  return {
    isMock,
    async getInit() {
      const info = await send("get_init", {});
      root = info?.root ?? null;
      return info;
    },
    rootPath: async () => root,
    tree: async (includeData) => (root === null ? null : send("fs_tree", { includeData: Boolean(includeData) })),
    readText,
    readTextInParts,
    stat: (rel) => send("fs_stat", { rel }),
    assetUrl: (rel) => send("fs_asset", { rel }),
    recents: () => send("recent_list", {}),
    addRecent: async (kind, path) => {
      await send("recent_add", { kind, path });
    },
    removeRecent: async (kind, path) => {
      await send("recent_remove", { kind, path });
    },
    pickFolder: () => pick(() => transport.openFolder({})),
    pickFile: () => pick(() => transport.openFile({ filters: [MARKDOWN_FILTER] })),
    openPath: (path) => send("open_path", { path }),
    openFolder: (path) => send("open_folder", { path }),
    resolveLink: (docRel, href) => send("resolve_link", { docRel, href }),
    openExternal: async (url) => {
      await send("open_external", { url });
    },
    searchFolder: async (query, includeData, options) => {
      if (root === null) return null;
      const args = { query, includeData: Boolean(includeData) };
      // The plain search is asked for as it always was.
      if (!options || (!options.matchCase && !options.wholeWord && !options.regex)) return send("fs_search", args);
      return send("fs_search", { ...args, matchCase: options.matchCase, wholeWord: options.wholeWord, regex: options.regex });
    },
    findPattern: (pattern, texts, options) =>
      send("find_pattern", { pattern, texts, matchCase: options.matchCase, wholeWord: options.wholeWord }),
    backlinks: async (rel) => (root === null ? null : send("fs_backlinks", { rel })),
    exportHtml: (defaultName, html, docRel) =>
      send("export_html", docRel === undefined ? { defaultName, html } : { defaultName, html, docRel }),
    printDocument: async (rel, theme, wide, pdf) => {
      await send("open_print_window", pdf ? { rel, theme, wide, pdf } : { rel, theme, wide });
    },
    exportPdf: (defaultName, job, docRel) =>
      send("export_pdf", docRel === undefined ? { defaultName, job } : { defaultName, job, docRel }),
  };
}
