// A process and all its descendants, read from /proc: the benches measure a program as its whole tree.
import { readFileSync, readdirSync } from "node:fs";

function children() {
  const byParent = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!byParent.has(ppid)) byParent.set(ppid, []);
      byParent.get(ppid).push(Number(entry));
    } catch {
      // ended meanwhile
    }
  }
  return byParent;
}

export function tree(root) {
  const byParent = children();
  const all = [];
  const walk = (pid) => {
    all.push(pid);
    for (const child of byParent.get(pid) ?? []) walk(child);
  };
  walk(root);
  return all;
}
