/** A markdown document of about `size` characters mixing every construct, the same for the same seed. */
export function makeDoc(seed: number, size: number): string;
