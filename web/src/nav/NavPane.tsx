import type { ReactNode } from "react";
import type { TreeNode } from "../host/protocol";
import type { NavSort, Prefs } from "../prefs/prefs";
import type { PrefsStore } from "../prefs/store";
import { FlatList, TreeView } from "./TreeView";

const SORTS: readonly { id: NavSort; label: string }[] = [
  { id: "folder", label: "Folder" },
  { id: "name", label: "Name" },
  { id: "modified", label: "Modified" },
];

interface Props {
  /** Pixels: the stored width, or less where the window is short of room. */
  width: number;
  root: string | null;
  tree: TreeNode | null;
  doc: string | null;
  isMock: boolean;
  /** Start-up has asked the host for the root. */
  ready: boolean;
  prefs: Pick<Prefs, "navSort" | "navRecurse" | "navShowData">;
  store: PrefsStore;
  onOpen: (rel: string) => void;
  onSettings: () => void;
  /** The folder search panel, shown while a root is open. */
  search?: ReactNode;
}

function Listing({ tree, doc, prefs, onOpen }: Pick<Props, "tree" | "doc" | "prefs" | "onOpen">) {
  const sort = prefs.navSort;
  if (!tree) return <p className="pm-nav__empty">No folder open.</p>;
  if (!tree.children?.length) return <p className="pm-nav__empty">No markdown files here.</p>;
  if (prefs.navRecurse) return <TreeView root={tree} sort={sort} doc={doc} onOpen={onOpen} />;
  return <FlatList root={tree} sort={sort} doc={doc} onOpen={onOpen} />;
}

export function NavPane({ width, root, tree, doc, isMock, ready, prefs, store, onOpen, onSettings, search }: Props) {
  return (
    <nav className="pm-nav" aria-label="Folder navigation" style={{ width }}>
      <div className="pm-nav__root" title={root ?? "no folder open"}>
        <span aria-hidden="true">🔒</span>
        <span className="pm-nav__root-path" data-testid={ready ? "root" : undefined}>
          {root ?? "no folder"}
        </span>
        {isMock && <span className="pm-badge">demo</span>}
      </div>
      {root !== null && search}
      <div className="pm-nav__controls">
        <div className="pm-nav__sort" role="radiogroup" aria-label="Sort files">
          {SORTS.map((s) => (
            <label
              key={s.id}
              className={`pm-nav__sortopt${prefs.navSort === s.id ? " is-on" : ""}`}
              title={`Sort by ${s.label.toLowerCase()}`}
              // A press chooses without focusing the hidden radio: its ring is for the keyboard.
              onMouseDown={(e) => e.preventDefault()}
            >
              <input
                type="radio"
                className="pm-visually-hidden"
                name="pm-nav-sort"
                value={s.id}
                checked={prefs.navSort === s.id}
                onChange={() => store.update({ navSort: s.id })}
              />
              {s.label}
            </label>
          ))}
        </div>
        <label className="pm-nav__recurse" title="On: nested folder tree. Off: flat list of all markdown files.">
          <input type="checkbox" checked={prefs.navRecurse} onChange={(e) => store.update({ navRecurse: e.target.checked })} />
          Subfolders
        </label>
        <label className="pm-nav__recurse" title="List AND search data/text files (JSON, YAML, TOML, TXT), not just markdown.">
          <input type="checkbox" checked={prefs.navShowData} onChange={(e) => store.update({ navShowData: e.target.checked })} />
          Data files
        </label>
      </div>
      <div className="pm-nav__scroll">
        <Listing tree={tree} doc={doc} prefs={prefs} onOpen={onOpen} />
      </div>
      <button type="button" className="pm-nav__settings" onClick={onSettings}>
        ⚙ Settings
      </button>
    </nav>
  );
}
