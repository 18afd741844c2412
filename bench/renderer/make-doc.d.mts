/** A markdown document of about `size` characters mixing every construct, the same for the same seed. */
export function makeDoc(seed: number, size: number): string;
/** A document of definitions, footnotes and raw HTML placed across cut places, the same for the same seed. */
export function makeReferenceDoc(seed: number, size: number): string;
