// Collapses "." and ".." segments and repeated "/" of an in-app path, so that a link or an
// intent's route matches the routes however it was written. A query or fragment is kept as it is;
// ".." never climbs above the root.
export function normalisePath(path: string): string {
  const cut = path.search(/[?#]/);
  const head = cut < 0 ? path : path.slice(0, cut);
  const tail = cut < 0 ? "" : path.slice(cut);
  const out: string[] = [];
  for (const segment of head.split("/")) {
    if (segment === "" || segment === ".") continue;
    if (segment === "..") out.pop();
    else out.push(segment);
  }
  return "/" + out.join("/") + tail;
}
