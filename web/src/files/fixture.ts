// The development fixture: a pretend host over an in-memory folder, for a
// plain browser and for component tests. Its handlers are typed by the
// protocol's command map, so each takes the host's arguments and answers the
// host's shapes; it fails with the host's error texts.
import type {
  Backlink,
  CommandAnswer,
  CommandArgs,
  CommandName,
  HostErrorText,
  LinkResolution,
  Recents,
  SearchResult,
  TreeNode,
} from "../host/protocol";
import { PICTURE_NAME } from "../../renderer/paths";
import { createFileAccess, type FileAccess, type Transport } from "./fileAccess";
import { findPatternIn, searchDocuments, walkOrder } from "./fixtureSearch";
import type { SearchOptions } from "../search/searchOptions";

export interface FixtureFile {
  text: string;
  modifiedMs?: number | null;
}

export interface FixtureFolder {
  [rel: string]: FixtureFile | string;
}

const MARKDOWN = /\.(md|markdown)$/i;
const DATA = /\.(json|ya?ml|toml|txt)$/i;

const DAY = 86_400_000;
const BASE = Date.UTC(2026, 2, 1, 9, 30);

export const DEMO_ROOT = "/demo/notes";

export const DEMO_FOLDER: FixtureFolder = {
  "index.md": {
    text: "# Welcome\n\nThis is the built-in sample folder. See [[setup]] and [the ideas](notes/ideas.md).\n\n## Contents\n\n- Guides\n- Notes\n",
    modifiedMs: BASE + 5 * DAY,
  },
  "changelog.md": { text: "# Changelog\n\n## 1.3.3\n\n- Reader interface.\n", modifiedMs: BASE + 2 * DAY },
  "guides/setup.md": { text: "# Setup\n\nOpen a folder and read. Back to [[index]].\n", modifiedMs: BASE + 3 * DAY },
  "guides/advanced/tips.md": { text: "# Tips\n\nUse Ctrl+wheel to zoom the text.\n", modifiedMs: BASE + DAY },
  "notes/ideas.md": { text: "# Ideas\n\n| Idea | State |\n|---|---|\n| Outline | done |\n", modifiedMs: BASE + 4 * DAY },
  "data/config.json": { text: '{ "theme": "light", "sizes": [600, 900, 1200] }\n', modifiedMs: BASE },
  "data/readme.txt": { text: "Plain text beside the data.\n", modifiedMs: BASE },
};

function lowerKey(a: TreeNode, b: TreeNode) {
  const x = a.name.toLowerCase();
  const y = b.name.toLowerCase();
  return x < y ? -1 : x > y ? 1 : 0;
}

type Handlers = { [C in CommandName]: (args: CommandArgs<C>) => CommandAnswer<C> };

function refuse(text: HostErrorText): never {
  throw text;
}

function fileOf(entry: FixtureFile | string): FixtureFile {
  return typeof entry === "string" ? { text: entry } : entry;
}

export class FixtureHost {
  root: string | null;
  initialDoc: string | null;
  files: FixtureFolder;
  /** Folders that open_path can root into, by absolute path. */
  folders: Record<string, FixtureFolder> = {};
  recentsRecord: Recents = { folders: [], docs: [] };
  pickFolderAnswer: unknown = null;
  pickFileAnswer: unknown = null;
  /** The PDF save dialog is cancelled. */
  cancelSave = false;
  /** What the host's root node says beside the entries: folders it could
   * not read, the root gone from its place. */
  rootSays: Pick<TreeNode, "unreadable" | "gone"> = {};
  /** Commands that fail, with the error text the host would send. */
  failures: Partial<Record<CommandName, string>> = {};
  readonly calls: { cmd: CommandName; args: Readonly<Record<string, unknown>> }[] = [];

  constructor(options: { root?: string | null; initialDoc?: string | null; files?: FixtureFolder } = {}) {
    this.root = options.root === undefined ? DEMO_ROOT : options.root;
    this.initialDoc = options.initialDoc ?? null;
    this.files = options.files ?? DEMO_FOLDER;
    if (this.root) this.folders[this.root] = this.files;
  }

  transport(): Transport {
    return {
      invoke: (cmd, args) => this.invoke(cmd, args),
      openFolder: async () => this.pickFolderAnswer,
      openFile: async () => this.pickFileAnswer,
    };
  }

  fileAccess(): FileAccess {
    return createFileAccess(this.transport(), true);
  }

  commands(): CommandName[] {
    return this.calls.map((c) => c.cmd);
  }

  async invoke<C extends CommandName>(cmd: C, args: CommandArgs<C>): Promise<CommandAnswer<C>> {
    this.calls.push({ cmd, args });
    await Promise.resolve();
    const failure = this.failures[cmd];
    if (failure !== undefined) throw failure;
    const handler: Handlers[C] = this.handlers[cmd];
    return handler(args);
  }

  private readonly handlers: Handlers = {
    get_init: () => ({ root: this.root, initialDoc: this.initialDoc }),
    open_path: ({ path }) => this.openPath(path),
    open_folder: ({ path }) => {
      if (!(path.replace(/\/+$/, "") in this.folders)) refuse("not_found");
      return this.openPath(path);
    },
    open_dropped: () => null,
    resolve_link: ({ docRel, href }) => this.resolveLink(docRel, href),
    watch_doc: () => null,
    watch_root: () => null,
    open_print_window: () => null,
    recent_list: () => structuredClone(this.recentsRecord),
    recent_add: ({ kind, path }) => this.addRecent(kind, path),
    recent_remove: ({ kind, path }) => {
      const list = kind === "folder" ? "folders" : "docs";
      this.recentsRecord[list] = this.recentsRecord[list].filter((e) => e.path !== path);
      return null;
    },
    fs_tree: ({ includeData }) => this.tree(Boolean(includeData)),
    fs_read_text: ({ rel }) => this.file(rel).text,
    fs_read_part: ({ rel, offset, length }) => {
      const f = this.file(rel);
      const bytes = new TextEncoder().encode(f.text);
      let end = Math.min(bytes.length, offset + length);
      // Ended before a character the length cuts through.
      while (end < bytes.length && end > offset && (bytes[end] & 0xc0) === 0x80) end--;
      const text = offset < end ? new TextDecoder().decode(bytes.subarray(offset, end)) : "";
      return { text, size: bytes.length, modifiedMs: f.modifiedMs ?? null, next: Math.max(offset, end) };
    },
    fs_stat: ({ rel }) => {
      const f = this.file(rel);
      const ms = f.modifiedMs ?? null;
      return { size: new TextEncoder().encode(f.text).length, modifiedMs: ms, createdMs: ms };
    },
    fs_asset: ({ rel }) => {
      this.file(rel);
      if (!PICTURE_NAME.test(rel)) refuse("unsupported_type");
      return "data:image/svg+xml;base64," + btoa('<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"/>');
    },
    fs_search: ({ query, includeData, matchCase, wholeWord, regex }) =>
      this.search(query, Boolean(includeData), { matchCase: Boolean(matchCase), wholeWord: Boolean(wholeWord), regex: Boolean(regex) }),
    find_pattern: ({ pattern, texts, matchCase, wholeWord }) => findPatternIn(pattern, texts, { matchCase: Boolean(matchCase), wholeWord: Boolean(wholeWord), regex: true }),
    fs_backlinks: ({ rel }) => this.backlinks(rel),
    export_html: ({ defaultName }) => `${this.root ?? "/demo"}/${defaultName}`,
    export_pdf: ({ defaultName }) => (this.cancelSave ? null : `${this.root ?? "/demo"}/${defaultName}`),
    open_external: () => null,
  };

  private requireRoot() {
    if (!this.root) refuse("no_root");
  }

  private file(rel: string): FixtureFile {
    this.requireRoot();
    if (rel.startsWith("/") || rel.split("/").includes("..")) refuse("out_of_root");
    const entry = this.files[rel];
    if (entry === undefined) refuse("not_found");
    return fileOf(entry);
  }

  private listed(includeData: boolean) {
    return Object.keys(this.files).filter((rel) => MARKDOWN.test(rel) || (includeData && DATA.test(rel)));
  }

  private tree(includeData: boolean): TreeNode {
    this.requireRoot();
    const top: TreeNode = { name: this.root!.split("/").filter(Boolean).pop() ?? "/", rel: "", isDir: true, children: [] };
    for (const rel of this.listed(includeData)) {
      const parts = rel.split("/");
      let node = top;
      for (let i = 0; i < parts.length - 1; i++) {
        const dirRel = parts.slice(0, i + 1).join("/");
        let next = node.children!.find((c) => c.isDir && c.rel === dirRel);
        if (!next) {
          next = { name: parts[i], rel: dirRel, isDir: true, children: [] };
          node.children!.push(next);
        }
        node = next;
      }
      const f = fileOf(this.files[rel]);
      const leaf: TreeNode = { name: parts[parts.length - 1], rel, isDir: false };
      if (f.modifiedMs != null) leaf.modifiedMs = f.modifiedMs;
      node.children!.push(leaf);
    }
    const order = (n: TreeNode) => {
      if (!n.children) return;
      const dirs = n.children.filter((c) => c.isDir).sort(lowerKey);
      const files = n.children.filter((c) => !c.isDir).sort(lowerKey);
      dirs.forEach(order);
      n.children = [...dirs, ...files];
    };
    order(top);
    return { ...top, ...this.rootSays };
  }

  private addRecent(kind: string, path: string) {
    const list = kind === "folder" ? "folders" : "docs";
    const name = path.split(/[\\/]/).filter(Boolean).pop() ?? path;
    const rest = this.recentsRecord[list].filter((e) => e.path !== path);
    this.recentsRecord[list] = [{ path, name }, ...rest].slice(0, 10);
    return null;
  }

  // One root per window, as in the host: the first folder roots, a different
  // one would start another window.
  private openPath(path: string): CommandAnswer<"open_path"> {
    if (!path) refuse("bad_path");
    const trimmed = path.replace(/\/+$/, "");
    const isFolder = trimmed in this.folders;
    const folder = isFolder ? trimmed : trimmed.slice(0, trimmed.lastIndexOf("/"));
    const doc = isFolder ? null : trimmed.slice(trimmed.lastIndexOf("/") + 1);
    if (!(folder in this.folders)) refuse("io: No such file or directory (os error 2)");
    if (this.root !== null && this.root !== folder) return "spawned";
    this.root = folder;
    this.files = this.folders[folder];
    this.initialDoc = doc;
    return "rooted";
  }

  private resolveLink(docRel: string, href: string): LinkResolution {
    this.requireRoot();
    const dir = docRel.includes("/") ? docRel.slice(0, docRel.lastIndexOf("/")).split("/") : [];
    const parts = [...dir];
    let above = 0;
    for (const p of href.replace(/^\/+/, "").split("/")) {
      if (p === "..") {
        if (parts.length) parts.pop();
        else above++;
      } else if (p && p !== ".") parts.push(p);
    }
    const rootParts = this.root!.split("/").filter(Boolean);
    const higher = rootParts.slice(0, rootParts.length - above);
    const targetAbs = "/" + [...higher, ...parts].join("/");
    return { targetAbs, higherAbs: above ? "/" + higher.join("/") : this.root!, inRoot: above === 0 };
  }

  private search(query: string, includeData: boolean, options: SearchOptions): SearchResult[] {
    this.requireRoot();
    const order = walkOrder(this.listed(includeData));
    return searchDocuments(order.map((rel) => [rel, fileOf(this.files[rel]).text] as [string, string]), query, options);
  }

  // Wiki links by name and inline links by file name, counted per link: a
  // rough cut of the host's rules, enough for the panel to look right.
  private backlinks(rel: string): Backlink[] {
    this.requireRoot();
    const name = rel.split("/").pop()!.replace(MARKDOWN, "");
    const esc = name.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    const link = new RegExp(`\\[\\[\\s*${esc}(\\.md)?\\s*([#|][^\\]]*)?\\]\\]|\\]\\(([^)\\s]*/)?${esc}\\.md(#[^)\\s]*)?\\)`, "gi");
    const out: Backlink[] = [];
    for (const other of walkOrder(this.listed(false))) {
      if (other === rel) continue;
      let count = 0;
      const previews: string[] = [];
      for (const line of fileOf(this.files[other]).text.split("\n")) {
        const n = line.match(link)?.length ?? 0;
        count += n;
        if (n && previews.length < 3) previews.push(line.trim().slice(0, 200));
      }
      if (count) out.push({ rel: other, name: other.split("/").pop()!, count, previews });
    }
    return out;
  }
}
