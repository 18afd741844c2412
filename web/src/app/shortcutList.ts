// Every key and button the window answers, as the shortcut list shows them.
export interface Shortcut {
  keys: string;
  action: string;
}

export const SHORTCUT_GROUPS: ReadonlyArray<{ heading: string; shortcuts: readonly Shortcut[] }> = [
  {
    heading: "Window",
    shortcuts: [
      { keys: "F10", action: "Open the File menu" },
      { keys: "Ctrl+P", action: "Print / PDF" },
      { keys: "Ctrl+? or F1", action: "Show keyboard shortcuts" },
      { keys: "Escape", action: "Close a dialog, menu or find bar" },
    ],
  },
  {
    heading: "Navigation",
    shortcuts: [
      { keys: "Alt+Left or mouse back button", action: "Back" },
      { keys: "Alt+Right or mouse forward button", action: "Forward" },
      { keys: "Ctrl+Shift+F", action: "Search the folder" },
      { keys: "Up, Down, Enter", action: "Move through and open folder search results" },
      { keys: "Alt+C / Alt+W / Alt+R", action: "Match case / whole word / regular expression, in the folder search or the find bar" },
    ],
  },
  {
    heading: "Document",
    shortcuts: [
      { keys: "Ctrl+F", action: "Find in document" },
      { keys: "Enter / Shift+Enter", action: "Next / previous match in the find bar" },
      { keys: "Ctrl++ or Ctrl+=", action: "Zoom in" },
      { keys: "Ctrl+−", action: "Zoom out" },
      { keys: "Ctrl+0", action: "Reset zoom" },
      { keys: "Ctrl+mouse wheel", action: "Zoom in or out" },
      { keys: "Alt, the menu key or Shift+F10 on a link", action: "Preview the linked note or footnote" },
    ],
  },
  {
    heading: "Menus and panes",
    shortcuts: [
      { keys: "Up, Down, Home, End", action: "Move through the File menu" },
      { keys: "Up, Down, Home, End, a letter", action: "Move through the folder tree" },
      { keys: "Right / Left", action: "Open / close a folder in the tree, or go to its first child / its parent" },
      { keys: "Left, Right, Home, End", action: "Resize the file sidebar (on its splitter)" },
      { keys: "Tab / Shift+Tab", action: "Move between controls; stays inside an open dialog" },
    ],
  },
];
