// The documents that link to the open one, below the outline in the rail.
import { useEffect, useState } from "react";
import type { FileAccess } from "../files/fileAccess";
import type { Backlink } from "../host/protocol";
import "./search.css";

interface Props {
  files: FileAccess;
  doc: string | null;
  onOpen(rel: string): void;
}

export function Backlinks({ files, doc, onOpen }: Props) {
  const [answer, setAnswer] = useState<{ doc: string; links: Backlink[] } | null>(null);
  // Kept for the rail's life, across documents.
  const [expanded, setExpanded] = useState(true);

  // Asked on each new document, not on reloads; an answer for a document
  // left behind is dropped, and a refusal leaves the panel away.
  useEffect(() => {
    setAnswer(null);
    if (!doc) return;
    let live = true;
    files.backlinks(doc).then(
      (links) => live && setAnswer(links ? { doc, links } : null),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [files, doc]);

  const links = answer?.doc === doc ? answer.links : [];
  if (links.length === 0) return null;
  return (
    <section className="pm-backlinks">
      <button
        type="button"
        className="pm-backlinks__title"
        // As written: the style shows it in capitals, which would reach a screen reader so.
        aria-label={`Backlinks (${links.length})`}
        aria-expanded={expanded}
        onClick={() => setExpanded((v) => !v)}
      >
        {`${expanded ? "▾" : "▸"} Backlinks (${links.length})`}
      </button>
      {expanded && (
        <ul className="pm-backlinks__list">
          {links.map((link) => (
            <li className="pm-backlinks__group" key={link.rel}>
              <button type="button" className="pm-backlinks__item" title={link.rel} onClick={() => onOpen(link.rel)}>
                <span className="pm-backlinks__name">{link.name}</span>
                {link.count > 1 && <span className="pm-backlinks__count">{link.count}</span>}
              </button>
              {link.previews.map((p, i) => (
                <div className="pm-backlinks__preview" key={i} title={p}>
                  {p}
                </div>
              ))}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
