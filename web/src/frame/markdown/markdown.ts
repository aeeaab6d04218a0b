import MarkdownIt from "markdown-it";
import { isSecureWebAddress } from "../links";

// The one Markdown renderer of the interface: chat text, notes, feedback and every other Markdown
// view go through it. Raw HTML in the text stays text; only secure web addresses (the ones the app
// will open) become links, and only pictures carried in the text itself (data addresses of the usual
// picture types) are shown, so a note never makes the window fetch anything. Anything else,
// `javascript:` included, is left as text.
const md = new MarkdownIt({ html: false, linkify: true, typographer: false });
const PICTURE = /^data:image\/(png|jpeg|gif|webp);base64,[a-z0-9+/=\s]*$/i;
// An in-app route: "/" then anything but a second "/" or a backslash. Kept as a link only where the
// view asked for routes (`renderMarkdown(source, { routes: true })`) and opens them itself.
export const isRouteLink = (url: string) => /^\/(?![/\\])[^\s\\]*$/.test(url);
md.validateLink = (url) => isSecureWebAddress(url) || isRouteLink(url) || PICTURE.test(url);

// Links must be web addresses and pictures data addresses; the other way round, they become text.
md.core.ruler.push("link_kinds", (state) => {
  for (const block of state.tokens) {
    if (block.type !== "inline" || !block.children) continue;
    const out: typeof block.children = [];
    let dropClose = 0;
    for (const t of block.children) {
      const href = String(t.attrGet("href") ?? "");
      if (t.type === "link_open" && !isSecureWebAddress(href) && !(state.env?.routes === true && isRouteLink(href))) {
        dropClose++;
        continue;
      }
      if (t.type === "link_close" && dropClose > 0) {
        dropClose--;
        continue;
      }
      if (t.type === "image" && !PICTURE.test(String(t.attrGet("src") ?? ""))) {
        const text = new state.Token("text", "", 0);
        text.content = t.content;
        out.push(text);
        continue;
      }
      out.push(t);
    }
    block.children = out;
  }
});

// [[Note]] and [[folder/Note|shown text]]: a wikilink, shown as its text and marked with the note it
// names. It does nothing by itself; a view that can open notes gives it an action.
md.inline.ruler.before("link", "wikilink", (state, silent) => {
  const src = state.src;
  const start = state.pos;
  if (src.charCodeAt(start) !== 0x5b || src.charCodeAt(start + 1) !== 0x5b) return false;
  const end = src.indexOf("]]", start + 2);
  if (end < 0) return false;
  const inner = src.slice(start + 2, end);
  if (!inner.trim() || /[\n\]]/.test(inner)) return false;
  if (!silent) {
    const bar = inner.indexOf("|");
    const target = (bar < 0 ? inner : inner.slice(0, bar)).trim();
    const shown = bar < 0 ? target.slice(target.lastIndexOf("/") + 1) : inner.slice(bar + 1).trim();
    const token = state.push("wikilink", "", 0);
    token.meta = { target, shown };
  }
  state.pos = end + 2;
  return true;
});
md.renderer.rules.wikilink = (tokens, i) => {
  const { target, shown } = tokens[i].meta as { target: string; shown: string };
  return `<span class="wikilink" data-note="${md.utils.escapeHtml(target)}">${md.utils.escapeHtml(shown)}</span>`;
};

const openLink = md.renderer.rules.link_open ?? ((tokens, i, options, _env, self) => self.renderToken(tokens, i, options));
md.renderer.rules.link_open = (tokens, i, options, env, self) => {
  tokens[i].attrSet("target", "_blank");
  tokens[i].attrSet("rel", "noopener noreferrer");
  return openLink(tokens, i, options, env, self);
};

export function renderMarkdown(source: string, options: { routes?: boolean } = {}): string {
  return md.render(source, { routes: options.routes === true });
}
