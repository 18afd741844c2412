import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { FoundationApp } from "./FoundationApp";
import "./foundation.css";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <FoundationApp />
  </StrictMode>,
);
