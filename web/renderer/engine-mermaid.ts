export { default as mermaid } from "mermaid";
export { default as DOMPurify } from "dompurify";
