// A text table read with a key from the service: only the table's own keys count, never inherited ones
// such as "constructor".
export function lookup<T>(
  table: Readonly<Record<string, T>>,
  key: unknown,
): T | undefined {
  return typeof key === "string" &&
    Object.prototype.hasOwnProperty.call(table, key)
    ? table[key]
    : undefined;
}
