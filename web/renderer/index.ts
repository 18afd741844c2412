export { MarkdownView, VISUALLY_HIDDEN, type MarkdownViewProps } from "./MarkdownView";
export { ReaderContext, useReader, type ReaderContextValue, type AssetSource, type Theme } from "./context";
export { splitFrontMatter, type FrontMatter } from "./frontMatter";
export { joinPath, dirName, relativePath } from "./paths";
export { slugify } from "./slug";
export { DataView, type DataViewProps } from "./DataView";
export { detectDataFormat, dataFormatForPath, type DataFormat } from "./dataFormat";
export { CodeBlock } from "./CodeBlock";
export { DocImage, candidateAssetPaths } from "./DocImage";
