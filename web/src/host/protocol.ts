// Every host command with its argument object and answer, both host events,
// and the error texts the interface acts on. The host's command table names
// the same commands; a test keeps the two lists in step. The bridge, the file
// access layer and the development fixture are all typed against `Commands`,
// so a call with the wrong arguments, or a fixture answering the wrong shape,
// does not compile.

export interface InitInfo {
  root: string | null;
  initialDoc: string | null;
}

export interface TreeNode {
  name: string;
  rel: string;
  isDir: boolean;
  modifiedMs?: number | null;
  children?: TreeNode[];
  /** Root node only: folders the walk could not read and left out, by
   * root-relative path ("" for the root itself); absent when there are none. */
  unreadable?: string[];
  /** Root node only: true when the root folder was moved or deleted since it
   * was opened (the host still reads from the folder it opened). */
  gone?: boolean;
}

export interface FileStat {
  size: number;
  modifiedMs: number | null;
  createdMs: number | null;
}

export interface SearchHit {
  line: number;
  ordinal: number;
  preview: string;
  // Match position inside `preview`, in code points.
  start: number;
  len: number;
}

export interface SearchResult {
  rel: string;
  name: string;
  hits: SearchHit[];
  truncated: boolean;
}

export interface Backlink {
  rel: string;
  name: string;
  count: number;
  previews: string[];
}

export interface LinkResolution {
  targetAbs: string;
  higherAbs: string;
  inRoot: boolean;
}

export interface RecentEntry {
  path: string;
  name: string;
}

export interface Recents {
  folders: RecentEntry[];
  docs: RecentEntry[];
}

/** One place of the document the finished PDF needs: a target of links and
 * bookmarks (`id`; a heading has a `level`) or a link (`href`), found in the
 * printed text by `text` after a little of what is printed before it. */
export interface PdfPiece {
  before: string;
  text: string;
  id?: string;
  level?: number;
  title?: string;
  href?: string;
}

/** The print settings and what the page found, for the PDF's finishing. */
export interface PdfJob {
  paper: "a4" | "letter";
  margins: "normal" | "narrow";
  pageNumbers: boolean;
  runningHead: boolean;
  outline: boolean;
  headTitle: string;
  headDate: string;
  title: string;
  author: string;
  pieces: PdfPiece[];
}

/** One part of a document's text and the file as the part found it. */
export interface TextPart {
  text: string;
  /** Bytes; a part whose size or time differs from the parts before is of another version of the file. */
  size: number;
  modifiedMs: number | null;
  /** The byte offset of the next part. */
  next: number;
}

export interface Commands {
  get_init: { args: Record<string, never>; answer: InitInfo };
  open_path: { args: { path: string }; answer: "rooted" | "spawned" };
  /** open_path for a path chosen as a folder; fails with "not_found" unless it is one. */
  open_folder: { args: { path: string }; answer: "rooted" | "spawned" };
  open_dropped: { args: { path: string }; answer: string | null };
  resolve_link: { args: { docRel: string; href: string }; answer: LinkResolution };
  watch_doc: { args: { rel: string }; answer: null };
  watch_root: { args: Record<string, never>; answer: null };
  open_print_window: { args: { rel: string; theme: string; wide: boolean; pdf?: boolean }; answer: null };
  recent_list: { args: Record<string, never>; answer: Recents };
  recent_add: { args: { kind: string; path: string }; answer: null };
  recent_remove: { args: { kind: string; path: string }; answer: null };
  fs_tree: { args: { includeData: boolean }; answer: TreeNode };
  fs_read_text: { args: { rel: string }; answer: string };
  /** At most `length` bytes of the text from byte `offset`, ended on a whole character. */
  fs_read_part: { args: { rel: string; offset: number; length: number }; answer: TextPart };
  fs_stat: { args: { rel: string }; answer: FileStat };
  fs_asset: { args: { rel: string }; answer: string };
  // The switches are off when left out.
  fs_search: {
    args: { query: string; includeData: boolean; matchCase?: boolean; wholeWord?: boolean; regex?: boolean };
    answer: SearchResult[];
  };
  // A regular expression over the page's texts: per text, [start, end)
  // pairs in UTF-16 units, flattened.
  find_pattern: {
    args: { pattern: string; texts: string[]; matchCase?: boolean; wholeWord?: boolean };
    answer: number[][];
  };
  fs_backlinks: { args: { rel: string }; answer: Backlink[] };
  export_html: { args: { defaultName: string; html: string; docRel?: string }; answer: string | null };
  export_pdf: { args: { defaultName: string; docRel?: string; job: PdfJob }; answer: string | null };
  open_external: { args: { url: string }; answer: null };
}

export type CommandName = keyof Commands;
export type CommandArgs<C extends CommandName> = Commands[C]["args"];
export type CommandAnswer<C extends CommandName> = Commands[C]["answer"];

/** Calls one host command; the promise rejects with the host's error text. */
export type Invoke = <C extends CommandName>(cmd: C, args: CommandArgs<C>) => Promise<CommandAnswer<C>>;

export const COMMAND_NAMES: readonly CommandName[] = [
  "get_init",
  "open_path",
  "open_folder",
  "open_dropped",
  "resolve_link",
  "watch_doc",
  "watch_root",
  "open_print_window",
  "recent_list",
  "recent_add",
  "recent_remove",
  "fs_tree",
  "fs_read_text",
  "fs_read_part",
  "fs_stat",
  "fs_asset",
  "fs_search",
  "find_pattern",
  "fs_backlinks",
  "export_html",
  "export_pdf",
  "open_external",
];

// "tree-changed", "doc-changed" and "files-changed" (a file below the root
// written in place) carry null; "watch-limit" the note to show when the
// system's limit on watches leaves folders below the root unwatched.
export type HostEvent = "tree-changed" | "doc-changed" | "files-changed" | "watch-limit";
export const HOST_EVENTS: readonly HostEvent[] = ["tree-changed", "doc-changed", "files-changed", "watch-limit"];

// The host's fixed refusals. System failures arrive as "io: " and the
// system's own message; any other text (argument errors, internal errors) is
// shown as it comes and never compared. "superseded" answers an fs_search
// that a newer fs_search made pointless: its request is never the newest.
// "unsupported_type" answers an fs_asset of a file in the folder that is not
// a picture type the host serves. "invalid_pattern: " and RE2's description
// of the fault answer a regular expression that does not compile.
export type HostErrorCode =
  | "no_root"
  | "out_of_root"
  | "not_found"
  | "bad_path"
  | "blocked_scheme"
  | "superseded"
  | "unsupported_type";
export type IoErrorText = `io: ${string}`;
export type InvalidPatternText = `invalid_pattern: ${string}`;
export type HostErrorText = HostErrorCode | IoErrorText | InvalidPatternText;
export const INVALID_PATTERN = "invalid_pattern: ";

// A refusal to leave the folder counts wherever its code stands in the text,
// so a longer message built around it still reads as that refusal.
export function isOutOfRoot(text: string): boolean {
  return text.includes("out_of_root" satisfies HostErrorCode);
}
