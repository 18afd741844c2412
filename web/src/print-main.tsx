// The print window's page; it renders the document to print once the print
// view is built.
import { createRoot } from "react-dom/client";

createRoot(document.getElementById("root")!).render(<main className="pm-print" />);
