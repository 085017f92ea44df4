// How the delete confirmation asks: one file by its name, several by their count.
import { formatTemplate } from "../../../text/format";
import { texts } from "../../../text/texts";

function lastSegment(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

export function deleteQuestion(paths: readonly string[]): {
  title: string;
  description: string;
} {
  return paths.length === 1
    ? {
        title: formatTemplate(texts.delete.titleOne, {
          name: lastSegment(paths[0]),
        }),
        description: texts.delete.bodyOne,
      }
    : {
        title: formatTemplate(texts.delete.titleMany, { n: paths.length }),
        description: texts.delete.body,
      };
}
