// Which outline pictogram a file gets, by the suffix of its name. The first group that matches wins.
export type FileKind = "document" | "photo" | "table" | "archive" | "blank";

const GROUPS: [FileKind, string[]][] = [
  ["document", ["pdf", "txt", "rtf", "doc", "docx", "odt", "pages", "xml"]],
  [
    "photo",
    ["jpg", "jpeg", "png", "gif", "heic", "heif", "webp", "tif", "tiff", "bmp"],
  ],
  ["table", ["xls", "xlsx", "xlsm", "csv", "ods", "numbers"]],
  ["archive", ["zip", "rar", "7z", "tar", "gz"]],
];

export function fileKindOf(name: string): FileKind {
  const lower = name.toLowerCase();
  for (const [kind, suffixes] of GROUPS) {
    if (suffixes.some((s) => lower.endsWith("." + s))) return kind;
  }
  return "blank";
}
