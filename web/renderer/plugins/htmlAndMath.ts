// The HTML parser (for raw HTML, and for the rare KaTeX result that is not
// one span) and KaTeX: about two thirds of the pipeline's code. A renderer
// loads this module only for a text that may need it (see optionalParts).
import { raw } from "hast-util-raw";
import katex from "katex";
import { fromHtml } from "hast-util-from-html";
import { toText } from "hast-util-to-text";

export const htmlAndMath = { raw, katex, fromHtml, toText };
export type HtmlAndMath = typeof htmlAndMath;
