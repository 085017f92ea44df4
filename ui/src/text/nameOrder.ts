// The order in which names are listed: the Catalan alphabet with case and accents aside, and numbers read
// by their value, so "Factura 2" comes before "Factura 10". The native folder listing sorts with the same
// collation and the same tie-break, so the sidebar and the folder view agree.
const collator = new Intl.Collator("ca", {
  sensitivity: "base",
  numeric: true,
});

// Code point order, which is the UTF-8 byte order the native side breaks ties by (comparing UTF-16 code
// units would put U+E000–U+FFFF after every character beyond U+FFFF).
function compareCodePoints(a: string, b: string): number {
  // Equal up to `i`, so both texts' characters start there.
  for (let i = 0; i < a.length && i < b.length;) {
    const left = a.codePointAt(i) ?? 0;
    const right = b.codePointAt(i) ?? 0;
    if (left !== right) return left - right;
    i += left > 0xffff ? 2 : 1;
  }
  return a.length - b.length;
}

// Names the collation takes as equal ("Àvila", "avila") come by their code points, so the order never
// depends on the order names arrived in.
export function compareNames(a: string, b: string): number {
  return collator.compare(a, b) || compareCodePoints(a, b);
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
