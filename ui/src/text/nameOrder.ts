// The order in which the page lists names: the Catalan alphabet with case and accents aside, and numbers
// read by their value, so "Factura 2" comes before "Factura 10".
const collator = new Intl.Collator("ca", {
  sensitivity: "base",
  numeric: true,
});

export function compareNames(a: string, b: string): number {
  return collator.compare(a, b);
}

// Folder-relative paths, part by part, each part compared as a name: the files of a folder come before
// those of its sub-folders.
export function comparePaths(a: string, b: string): number {
  const left = a.split("/");
  const right = b.split("/");
  const common = Math.min(left.length, right.length);
  for (let i = 0; i < common - 1; i++) {
    const c = compareNames(left[i], right[i]);
    if (c !== 0) return c;
  }
  // Both run on past their common folders: a file here comes before anything deeper.
  if (left.length !== right.length) return left.length - right.length;
  return compareNames(left[common - 1], right[common - 1]);
}
