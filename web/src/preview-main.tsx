// The file browser's preview page; it renders the previewed document once the
// previewer is built.
import { createRoot } from "react-dom/client";

createRoot(document.getElementById("root")!).render(<main className="pm-preview" />);
