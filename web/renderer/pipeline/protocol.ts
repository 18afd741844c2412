// Every message between the page and the rendering worker, both ways.
import type { RootContent } from "hast";
import type { RootContent as MdContent } from "mdast";
import type { PieceJob } from "./parsePiece";
import type { PackedNodes } from "./pack";
import type { StandInText } from "../standInText";

export interface RenderRequest {
  /** The markdown to render. */
  source: string;
  /** Lines before `source` in the file, added to every source-line marker. */
  lineOffset: number;
  /** The document's folder, for wiki links' relative paths. */
  docDir: string;
  /** Every wiki-link target in the text and where the page resolves it (null: nowhere). */
  wiki: Record<string, string | null>;
  /** Keys of the units the page still holds from its previous render: those come back without nodes. */
  held: string[];
  /**
   * Units the worker sends before it waits to be asked for more ("more"):
   * for a reader that draws them slower than they come. None: no limit.
   */
  credit?: number;
  /**
   * The units come packed (see `PackedUnit`), for a page that keeps only
   * those near the view as themselves.
   */
  packed?: boolean;
}

/**
 * A unit as a page that shows it only when the reader is near keeps it: its
 * nodes packed, to be unpacked when shown, and the text it stands as
 * meanwhile.
 */
export interface PackedUnit {
  packed: PackedNodes;
  standIn: StandInText;
  /** Whether line markers sit below the top level (blocks that raw HTML wraps). */
  nested: boolean;
}

/** One or more pieces of the document, finished up to the sanitised tree. */
export interface Unit {
  key: string;
  /** The unit's first line in the file (1-based, offset included), by which held markers are moved. */
  line: number;
  /** The unit's top-level nodes, separators included; absent for a unit the page holds, or one sent packed. */
  nodes?: RootContent[];
  /** The same, packed, for a render asked for packed. */
  packed?: PackedUnit;
}

export type ToWorker =
  | { type: "render"; view: number; id: number; request: RenderRequest }
  | { type: "cancel"; view: number; id: number }
  /** The page has taken this many more units of a render with a credit. */
  | { type: "more"; view: number; id: number; units: number };

export type FromWorker =
  /** The worker has taken in the render or cancel of this id: it is not stuck in a long step. */
  | { type: "heard"; id: number }
  | { type: "unit"; id: number; unit: Unit }
  /** The pieces were cut wrongly for this text: what came so far is void, the whole text follows. */
  | { type: "restart"; id: number }
  | { type: "done"; id: number; misses: string[] }
  | { type: "error"; id: number; message: string };

/** To a parsing helper: one piece of one render's batch. */
export interface ToParser {
  batch: number;
  index: number;
  job: PieceJob;
}

/** From a parsing helper: the piece's tree, or null when it could not parse it; index -1 says it is ready. */
export interface FromParser {
  batch: number;
  index: number;
  children: MdContent[] | null;
  /** The parser failed on the piece (deeper than its stack, say): the render would fail on it too. */
  failed?: boolean;
}
