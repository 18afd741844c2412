// The document's column: the article the reading pane holds, where the
// rendered document's units sit. The outline, the find bar, the source
// split and the export all look for it inside the pane.

export const DOC_COLUMN_CLASS = "pm-doc";

export function docColumn(pane: ParentNode | null | undefined): HTMLElement | null {
  return pane?.querySelector<HTMLElement>(`.${DOC_COLUMN_CLASS}`) ?? null;
}
