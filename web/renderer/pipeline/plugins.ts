// The rehype half of the pipeline, shared by the worker and the page: it
// pulls in no React and no style sheet.
import rehypeSanitize from "rehype-sanitize";
import type { PluggableList } from "unified";
import { rehypeSinglePrefix } from "../plugins/rehype-single-prefix";
import { rehypeLowerCaseSchemes } from "../plugins/rehype-lower-case-schemes";
import { rehypeInlinePictures } from "../plugins/rehype-inline-pictures";
import { rehypeRawWhenNeeded } from "../plugins/rehype-raw-when-needed";
import { rehypeTagFilter } from "../plugins/rehype-tag-filter";
import { rehypeKatexMarkup } from "../plugins/rehype-katex-markup";
import { sanitizeSchema } from "../sanitize";

// GFM's tag filter, then raw HTML, then sanitising, then math: KaTeX's markup is never sanitised.
// The raw step is skipped when there is no raw HTML and KaTeX's markup is
// inserted as KaTeX wrote it; both give the same page as running rehype-raw
// and rehype-katex unconditionally, which the tests check.
export const rehypePlugins: PluggableList = [
  rehypeTagFilter,
  rehypeRawWhenNeeded,
  rehypeSinglePrefix,
  rehypeLowerCaseSchemes,
  [rehypeSanitize, sanitizeSchema],
  rehypeInlinePictures,
  rehypeKatexMarkup,
];
