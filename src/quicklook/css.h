// The CSS half of the preview sanitiser. Quick Look's CSS is written for an old rendering mode and may
// name pictures and fonts by relative address; this makes it safe and self-contained: comments and
// imports go, quoted strings and url() references that name anything outside the preview are emptied,
// attachment pictures become picture references of the inliner, bare numbers in length properties get
// "px", and font lists get a generic family.
#pragma once

#include "quicklook/attachments.h"

#include <string>
#include <string_view>
#include <vector>

namespace quicklook {

// A style sheet, or the value of a style attribute (whose declarations stand outside any braces).
enum class CssContext { Sheet, Inline };

std::string sanitize_css(std::string_view css, CssContext context, Inliner& inliner);

// Every style sheet of a page sanitised and joined with line feeds, ready to stand inside one <style>
// element of the page.
std::string cleaned_styles(const std::vector<std::string>& styles, Inliner& inliner);

// One declaration with bare numbers in length properties given "px" and a generic family added to a
// font list that has none.
std::string px_declaration(std::string_view declaration);

// CSS escapes resolved: a backslash and one to six hex digits (plus one white space character after
// them) or a backslash and any other character.
std::string css_unescape(std::string_view text);

// True when a value refers to something outside the preview: a web, file or script scheme, data:, a
// network-path reference ("//") or two backslashes, however it is spaced or cased.
bool names_elsewhere(std::string_view value);

// "monospace", "serif" or "sans-serif" for a font family name.
std::string_view generic_for(std::string_view family);

} // namespace quicklook
