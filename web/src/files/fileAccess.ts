// The interface's one gateway to the confined folder and to everything that
// leaves the page. The same operations run over the host's bridge or over the
// in-memory development fixture; both speak the host's command language.
import type { AssetSource } from "../../renderer";
import type { FileFilterSpec } from "../host/bridge";
import type { Backlink, FileStat, InitInfo, LinkResolution, Recents, SearchResult, TreeNode } from "../host/protocol";

export type RecentKind = "folder" | "doc";
export type Theme = "light" | "dark";

export interface FileAccess extends AssetSource {
  readonly isMock: boolean;
  getInit(): Promise<InitInfo>;
  rootPath(): Promise<string | null>;
  tree(includeData: boolean): Promise<TreeNode | null>;
  readText(rel: string): Promise<string>;
  stat(rel: string): Promise<FileStat>;
  assetUrl(rel: string): Promise<string>;
  recents(): Promise<Recents>;
  addRecent(kind: RecentKind, path: string): Promise<void>;
  removeRecent(kind: RecentKind, path: string): Promise<void>;
  pickFolder(): Promise<string | null>;
  pickFile(): Promise<string | null>;
  /** "rooted" or "spawned"; callers act only on "rooted". */
  openPath(path: string): Promise<string>;
  /** openPath for a path chosen as a folder: fails with "not_found" unless it is one. */
  openFolder(path: string): Promise<string>;
  resolveLink(docRel: string, href: string): Promise<LinkResolution>;
  openExternal(url: string): Promise<void>;
  searchFolder(query: string, includeData: boolean): Promise<SearchResult[] | null>;
  backlinks(rel: string): Promise<Backlink[] | null>;
  exportHtml(defaultName: string, html: string): Promise<string | null>;
  printDocument(rel: string, theme: Theme, wide: boolean): Promise<void>;
}

/** What a FileAccess needs underneath: the host's commands and its open dialogs. */
export interface Transport {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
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

function errorText(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

// A refusal names the path the caller asked for, whatever the host's wording.
export function mapHostError(e: unknown, args: Record<string, unknown>): Error {
  const text = errorText(e);
  if (text.includes("out_of_root")) {
    const named = typeof args.rel === "string" ? args.rel : typeof args.path === "string" ? args.path : "";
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

  const send = async <T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> => {
    try {
      return (await transport.invoke(cmd, args)) as T;
    } catch (e) {
      throw mapHostError(e, args);
    }
  };
  const pick = (dialog: () => Promise<unknown>) => dialog().then(singlePath, () => null);

  return {
    isMock,
    async getInit() {
      const info = await send<InitInfo>("get_init");
      root = info?.root ?? null;
      return info;
    },
    rootPath: async () => root,
    tree: async (includeData) => (root === null ? null : send<TreeNode>("fs_tree", { includeData: Boolean(includeData) })),
    readText: (rel) => send<string>("fs_read_text", { rel }),
    stat: (rel) => send<FileStat>("fs_stat", { rel }),
    assetUrl: (rel) => send<string>("fs_asset", { rel }),
    recents: () => send<Recents>("recent_list"),
    addRecent: async (kind, path) => {
      await send("recent_add", { kind, path });
    },
    removeRecent: async (kind, path) => {
      await send("recent_remove", { kind, path });
    },
    pickFolder: () => pick(() => transport.openFolder({})),
    pickFile: () => pick(() => transport.openFile({ filters: [MARKDOWN_FILTER] })),
    openPath: (path) => send<string>("open_path", { path }),
    openFolder: (path) => send<string>("open_folder", { path }),
    resolveLink: (docRel, href) => send<LinkResolution>("resolve_link", { docRel, href }),
    openExternal: async (url) => {
      await send("open_external", { url });
    },
    searchFolder: async (query, includeData) =>
      root === null ? null : send<SearchResult[]>("fs_search", { query, includeData: Boolean(includeData) }),
    backlinks: async (rel) => (root === null ? null : send<Backlink[]>("fs_backlinks", { rel })),
    exportHtml: (defaultName, html) => send<string | null>("export_html", { defaultName, html }),
    printDocument: async (rel, theme, wide) => {
      await send("open_print_window", { rel, theme, wide });
    },
  };
}
