import MarkdownIt from "markdown-it";
import { isSecureWebAddress } from "../links";

// The one Markdown renderer of the interface: chat text, notes, feedback and every other Markdown
// view go through it. Raw HTML in the text stays text, and only secure web addresses (the ones the
// app will open) become links or images; anything else, `javascript:` included, is left as text.
const md = new MarkdownIt({ html: false, linkify: true, typographer: false });
md.validateLink = (url) => isSecureWebAddress(url);

const openLink = md.renderer.rules.link_open ?? ((tokens, i, options, _env, self) => self.renderToken(tokens, i, options));
md.renderer.rules.link_open = (tokens, i, options, env, self) => {
  tokens[i].attrSet("target", "_blank");
  tokens[i].attrSet("rel", "noopener noreferrer");
  return openLink(tokens, i, options, env, self);
};

export function renderMarkdown(source: string): string {
  return md.render(source);
}
