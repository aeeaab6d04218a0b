import { useMemo, type MouseEvent } from "react";
import { openExternal } from "../links";
import { cx } from "../ui";
import { isRouteLink, renderMarkdown } from "./markdown";
import "./markdown.css";

// Shows Markdown text. A link opens in the student's browser through the app's opener, never inside
// the window. With `onRoute`, links to in-app routes are kept and handed to it.
export function Markdown({ source, className, onRoute }: { source: string; className?: string; onRoute?: (route: string) => void }) {
  const routes = onRoute !== undefined;
  const html = useMemo(() => renderMarkdown(source, { routes }), [source, routes]);
  const follow = (e: MouseEvent<HTMLDivElement>) => {
    const link = (e.target as Element).closest?.("a[href]");
    if (!link) return;
    e.preventDefault();
    const href = link.getAttribute("href") ?? "";
    if (onRoute && isRouteLink(href)) onRoute(href);
    else openExternal(href).catch(() => {});
  };
  return <div className={cx("markdown", className)} onClick={follow} dangerouslySetInnerHTML={{ __html: html }} />;
}
