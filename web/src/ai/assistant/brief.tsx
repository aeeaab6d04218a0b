// Assessment briefs as Canvas writes them: HTML is parsed into an inert document (nothing in it runs
// or loads) and walked into React elements, keeping the structure and dropping anything active.
// Text without HTML reads as an answer does.
import { Fragment, type ReactNode } from "react";
import { isSecureWebAddress } from "../../frame";
import { ChatText } from "./chatText";

const HTML_TAG = /<\s*\/?\s*(?:p|div|br|ul|ol|li|h[1-6]|table|strong|em|a|span|img|blockquote|pre)\b[^>]*>/i;
// Elements left out together with everything inside them.
const DROPPED = ["script", "style", "iframe", "object", "embed", "svg", "math", "form", "input", "button", "template", "noscript", "link", "meta", "head"];
const DROP = new Set(DROPPED);
// The walk stops after this many nodes, so a huge brief cannot stall the page.
export const BRIEF_NODE_BUDGET = 4000;
export const HTTP_NOTE = " (not an https link, so it does not open)";

const KEPT: Record<string, string> = {
  p: "p",
  br: "br",
  hr: "hr",
  strong: "strong",
  b: "strong",
  em: "em",
  i: "em",
  u: "u",
  s: "s",
  ul: "ul",
  ol: "ol",
  li: "li",
  blockquote: "blockquote",
  pre: "pre",
  code: "code",
  table: "table",
  thead: "thead",
  tbody: "tbody",
  tr: "tr",
  th: "th",
  td: "td",
  h1: "h3",
  h2: "h3",
  h3: "h3",
  h4: "h4",
  h5: "h4",
  h6: "h4",
};
const EMPTY = new Set(["br", "hr"]);

export const isBriefHtml = (text: string) => HTML_TAG.test(text);

const parse = (html: string) => new DOMParser().parseFromString(html, "text/html");

function walk(nodes: NodeListOf<ChildNode>, budget: { left: number }): ReactNode[] {
  const out: ReactNode[] = [];
  for (const node of nodes) {
    if (budget.left <= 0) break;
    budget.left--;
    const key = out.length;
    if (node.nodeType === Node.TEXT_NODE) {
      out.push(node.textContent ?? "");
      continue;
    }
    if (node.nodeType !== Node.ELEMENT_NODE) continue;
    const el = node as Element;
    const tag = el.tagName.toLowerCase();
    if (DROP.has(tag)) continue;
    if (tag === "img") {
      const alt = el.getAttribute("alt")?.trim();
      out.push(<span key={key} className="brief-image">{alt ? `Image: ${alt}` : "Image in the Canvas brief"}</span>);
      continue;
    }
    if (tag === "a") {
      const href = (el.getAttribute("href") ?? "").trim();
      const inner = walk(el.childNodes, budget);
      if (!/\s/.test(href) && isSecureWebAddress(href) && /^https:\/\//i.test(href))
        out.push(
          <a key={key} href={href} target="_blank" rel="noopener noreferrer">
            {inner}
          </a>,
        );
      else
        out.push(
          <span key={key}>
            {inner}
            {/^http:\/\//i.test(href) ? HTTP_NOTE : null}
          </span>,
        );
      continue;
    }
    const Tag = KEPT[tag];
    if (Tag && EMPTY.has(Tag)) {
      out.push(<Tag key={key} />);
      continue;
    }
    const inner = walk(el.childNodes, budget);
    if (Tag) {
      const T = Tag as "p";
      out.push(
        <T key={key} className={Tag === "h3" || Tag === "h4" ? "brief-heading" : undefined}>
          {inner}
        </T>,
      );
    } else out.push(<Fragment key={key}>{inner}</Fragment>);
  }
  return out;
}

export function BriefView({ text, className }: { text: string; className?: string }) {
  const cls = className ? `brief-view ${className}` : "brief-view";
  if (!isBriefHtml(text)) return <ChatText text={text} className={cls} />;
  const doc = parse(text);
  return <div className={cls}>{walk(doc.body.childNodes, { left: BRIEF_NODE_BUDGET })}</div>;
}

// The brief as plain text for a prompt.
export function briefToText(html: string): string {
  if (!isBriefHtml(html)) return html.trim();
  const doc = parse(html);
  for (const el of doc.querySelectorAll(DROPPED.join(","))) el.remove();
  return (doc.body.textContent ?? "").replace(/(?:\r?\n){3,}/g, "\n\n");
}
