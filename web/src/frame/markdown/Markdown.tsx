import { useMemo, type MouseEvent } from "react";
import { openExternal } from "../links";
import { cx } from "../ui";
import { renderMarkdown } from "./markdown";
import "./markdown.css";

// Shows Markdown text. A link opens in the student's browser through the app's opener, never inside
// the window.
export function Markdown({ source, className }: { source: string; className?: string }) {
  const html = useMemo(() => renderMarkdown(source), [source]);
  const follow = (e: MouseEvent<HTMLDivElement>) => {
    const link = (e.target as Element).closest?.("a[href]");
    if (!link) return;
    e.preventDefault();
    openExternal(link.getAttribute("href") ?? "").catch(() => {});
  };
  return <div className={cx("markdown", className)} onClick={follow} dangerouslySetInnerHTML={{ __html: html }} />;
}
