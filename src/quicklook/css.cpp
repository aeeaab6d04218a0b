#include "quicklook/css.h"

#include "quicklook/text.h"

#include <array>
#include <optional>
#include <vector>

namespace quicklook {

namespace {

constexpr std::array<std::string_view, 44> length_properties = {
    "top",
    "right",
    "bottom",
    "left",
    "width",
    "height",
    "min-width",
    "min-height",
    "max-width",
    "max-height",
    "margin",
    "margin-top",
    "margin-right",
    "margin-bottom",
    "margin-left",
    "padding",
    "padding-top",
    "padding-right",
    "padding-bottom",
    "padding-left",
    "font-size",
    "text-indent",
    "letter-spacing",
    "word-spacing",
    "border-width",
    "border-top-width",
    "border-right-width",
    "border-bottom-width",
    "border-left-width",
    "border",
    "border-top",
    "border-right",
    "border-bottom",
    "border-left",
    "border-radius",
    "-webkit-border-radius",
    "outline-width",
    "outline-offset",
    "column-gap",
    "row-gap",
    "gap",
    "border-spacing",
    "-webkit-column-gap",
    "font",
};

constexpr std::array<std::string_view, 7> generic_families = {
    "monospace", "system-ui", "-apple-system", "sans-serif", "serif", "cursive", "fantasy",
};

constexpr std::array<std::string_view, 8> monospace_words = {
    "courier", "consolas", "menlo", "monaco", "lucida console", "andale mono", "source code", "mono",
};

constexpr std::array<std::string_view, 20> serif_words = {
    "times",    "georgia",    "garamond",    "cambria", "palatino", "book antiqua", "bookman",
    "century",  "constantia", "baskerville", "minion",  "didot",    "bodoni",       "caslon",
    "perpetua", "goudy",      "sitka",       "charter", "song",     "mincho",
};

bool is_css_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view trim_quotes(std::string_view text) {
    while (!text.empty() && (text.front() == '"' || text.front() == '\''))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == '"' || text.back() == '\''))
        text.remove_suffix(1);
    return text;
}

// CSS ends a string at a line break that no backslash escapes (the browser then has a bad string and
// goes on reading markup after the break), so every scan that skips strings stops there too.
bool is_line_break(char c) {
    return c == '\n' || c == '\r' || c == '\f';
}

// A string whose opening quote stands at `open`: its content ends at the closing quote, at the line
// break that ends it early, or at the text's end; `end` is just past the closing quote when there is
// one. A backslash escapes the character after it, a line break included.
struct CssString {
    std::size_t content_end;
    std::size_t end;
};
CssString scan_string(std::string_view s, std::size_t open) {
    const char quote = s[open];
    std::size_t i = open + 1;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\\') {
            i += 2;
            continue;
        }
        if (c == quote)
            return {i, i + 1};
        if (is_line_break(c))
            return {i, i};
        ++i;
    }
    return {s.size(), s.size()};
}

// Where the reference of a url( that starts at `i` ends: the first ")" outside strings, a backslash
// skipping the character after it; the text's end when there is none.
std::size_t reference_end(std::string_view s, std::size_t i) {
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\\') {
            i += 2;
            continue;
        }
        if (c == '"' || c == '\'') {
            i = scan_string(s, i).end;
            continue;
        }
        if (c == ')')
            return i;
        ++i;
    }
    return s.size();
}

std::string strip_comments(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    for (;;) {
        const auto open = s.find("/*", i);
        if (open == std::string_view::npos) {
            out.append(s.substr(i));
            break;
        }
        out.append(s.substr(i, open - i));
        const auto close = s.find("*/", open + 2);
        if (close == std::string_view::npos)
            break;
        i = close + 2;
    }
    return out;
}

// What to do with a CSS escape that stands for an ASCII letter.
enum class LetterEscapes { Resolve, Neutralise };

// A browser reads "u\72l(" as url( and "@\69mport" as @import: escapes are resolved before names are
// matched. The url and import passes look for the plain spellings, so escapes that stand for ASCII
// letters are resolved first (a letter means the same whether escaped or not). After the passes, any
// such escape that remains can only have been put together by a removal (a backslash left in front of
// what followed an import), and it is turned into "_", which no dangerous name contains.
std::string letter_escapes(std::string_view s, LetterEscapes mode) {
    if (s.find('\\') == std::string_view::npos)
        return std::string(s);
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '\\') {
            out.push_back(s[i]);
            ++i;
            continue;
        }
        if (i + 1 >= s.size()) {
            out.push_back('\\');
            break;
        }
        const char next = s[i + 1];
        if (is_hex_digit(next)) {
            std::size_t j = i + 1;
            char32_t value = 0;
            while (j < s.size() && j < i + 7 && is_hex_digit(s[j])) {
                const char h = ascii_lower(s[j]);
                value = value * 16 + static_cast<char32_t>(is_ascii_digit(h) ? h - '0' : h - 'a' + 10);
                ++j;
            }
            if (s.substr(j, 2) == "\r\n")
                j += 2;
            else if (j < s.size() && is_css_space(s[j]))
                ++j;
            if (value < 0x80 && is_ascii_letter(static_cast<char>(value)))
                out.push_back(mode == LetterEscapes::Resolve ? static_cast<char>(value) : '_');
            else
                out.append(s.substr(i, j - i));
            i = j;
        } else if (is_ascii_letter(next)) {
            out.push_back(mode == LetterEscapes::Resolve ? next : '_');
            i += 2;
        } else {
            // Any other escaped character (a backslash, a quote, a line break) is copied with its
            // backslash, so that the pairing of backslashes stays as it was.
            const std::size_t len = code_point_at(s, i + 1).length;
            out.append(s.substr(i, 1 + len));
            i += 1 + len;
        }
    }
    return out;
}

std::string strip_imports(std::string_view s) {
    const std::string lower = ascii_lower(s);
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    for (;;) {
        const auto at = lower.find("@import", i);
        if (at == std::string::npos) {
            out.append(s.substr(i));
            break;
        }
        out.append(s.substr(i, at - i));
        const auto semicolon = s.find(';', at + 7);
        if (semicolon == std::string_view::npos)
            break;
        i = semicolon + 1;
    }
    return out;
}

bool is_ident_char(char c) {
    return is_ascii_alnum(c) || c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// True when the "(" at `paren` opens image-set() or one of its prefixed forms, whose string arguments
// a browser loads as addresses.
bool opens_image_set(std::string_view lower, std::size_t paren) {
    std::size_t start = paren;
    while (start > 0 && is_ident_char(lower[start - 1]))
        --start;
    return lower.substr(start, paren - start).ends_with("image-set");
}

bool is_safe_inline_value(std::string_view value);

// Quoted strings. One that names something elsewhere is emptied. One that stands directly inside
// image-set() is an address and is judged as url() judges its reference: an attachment or a kept data
// picture becomes url("...") for the url pass to finish, anything else "none".
std::string empty_remote_strings(std::string_view s) {
    const std::string lower = ascii_lower(s);
    std::string out;
    out.reserve(s.size());
    std::size_t run = 0;
    std::size_t i = 0;
    const std::size_t n = s.size();
    // One entry per open parenthesis: whether it opened image-set().
    std::vector<bool> image_set;
    while (i < n) {
        if (lower.compare(i, 4, "url(") == 0) {
            const std::size_t end = reference_end(s, i + 4);
            i = end < n ? end + 1 : n;
            continue;
        }
        const char c = s[i];
        if (c == '\\') {
            // An escaped quote outside a string is part of a name, not the start of a string.
            i += 2;
            continue;
        }
        if (c == '(') {
            image_set.push_back(opens_image_set(lower, i));
            ++i;
            continue;
        }
        if (c == ')') {
            if (!image_set.empty())
                image_set.pop_back();
            ++i;
            continue;
        }
        if (c != '"' && c != '\'') {
            ++i;
            continue;
        }
        const CssString str = scan_string(s, i);
        const std::string content = css_unescape(s.substr(i + 1, str.content_end - i - 1));
        std::optional<std::string> replacement;
        if (!image_set.empty() && image_set.back()) {
            if (is_attachment_name(content) || (is_kept_data_image(content) && is_safe_inline_value(content)))
                replacement = "url(\"" + content + "\")";
            else
                replacement = "none";
        } else if (names_elsewhere(content)) {
            replacement = std::string(2, c);
        }
        if (replacement) {
            out.append(s.substr(run, i - run));
            out.append(*replacement);
            run = str.end;
        }
        i = str.end;
    }
    out.append(s.substr(run));
    return out;
}

std::string px_declarations(std::string_view s, CssContext context) {
    std::string out;
    out.reserve(s.size() + 64);
    std::string pending;
    int depth = 0;
    const auto flush = [&] {
        if (context == CssContext::Inline || depth > 0)
            out.append(px_declaration(pending));
        else
            out.append(pending);
        pending.clear();
    };
    for (const char c : s) {
        if (c == '{') {
            out.append(pending);
            pending.clear();
            out.push_back('{');
            ++depth;
        } else if (c == ';' || c == '}') {
            flush();
            out.push_back(c);
            if (c == '}' && depth > 0)
                --depth;
        } else {
            pending.push_back(c);
        }
    }
    flush();
    return out;
}

bool is_safe_inline_value(std::string_view value) {
    for (const char c : value) {
        // Quotes, parentheses and backslashes could end the written url("...") early. Control characters
        // are refused too: U+0001 marks our own picture references, and none may be forged here.
        if (c == '"' || c == '\'' || c == '(' || c == ')' || c == '\\' ||
            static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

std::string replace_urls(std::string_view s, Inliner& inliner) {
    const std::string lower = ascii_lower(s);
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    const std::size_t n = s.size();
    for (;;) {
        const auto at = lower.find("url(", i);
        if (at == std::string::npos) {
            out.append(s.substr(i));
            break;
        }
        out.append(s.substr(i, at - i));
        const std::size_t end = reference_end(s, at + 4);
        const std::string value = css_unescape(trim(trim_quotes(trim(s.substr(at + 4, end - at - 4)))));
        i = end < n ? end + 1 : n;

        std::optional<std::string> kept;
        if (is_attachment_name(value))
            kept = inliner.picture(value);
        else if (is_kept_data_image(value) && is_safe_inline_value(value))
            kept = value;
        if (kept) {
            out.append("url(\"");
            out.append(*kept);
            out.append("\")");
        } else {
            out.append("none");
        }
    }
    return out;
}

bool is_number_token(std::string_view token) {
    bool digit = false;
    for (const char c : token) {
        if (is_ascii_digit(c))
            digit = true;
        else if (c != '+' && c != '-' && c != '.')
            return false;
    }
    return digit && parse_decimal(token).has_value();
}

std::string font_family_declaration(std::string_view declaration, std::size_t colon) {
    const std::string_view raw_value = declaration.substr(colon + 1);
    const std::string lowered = ascii_lower(raw_value);
    std::string_view rest = lowered;
    for (;;) {
        const auto comma = rest.find(',');
        const std::string_view family = trim_quotes(trim(rest.substr(0, comma)));
        for (const auto generic : generic_families)
            if (family == generic)
                return std::string(declaration);
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    std::string_view value = trim_end(raw_value);
    if (value.empty())
        return std::string(declaration);
    std::string_view suffix;
    if (value.ends_with("!important")) {
        value = trim_end(value.substr(0, value.size() - 10));
        suffix = " !important";
    }
    const std::string first = ascii_lower(trim_quotes(trim(value.substr(0, value.find(',')))));
    std::string out(declaration.substr(0, colon + 1));
    out.append(value);
    out.append(", ");
    out.append(generic_for(first));
    out.append(suffix);
    return out;
}

std::string length_declaration(std::string_view declaration, std::size_t colon) {
    const std::string_view value = declaration.substr(colon + 1);
    std::string out(declaration.substr(0, colon + 1));
    out.reserve(declaration.size() + 16);
    std::size_t token_start = 0;
    const auto end_token = [&](std::size_t end) {
        const std::string_view token = value.substr(token_start, end - token_start);
        out.append(token);
        if (is_number_token(token))
            out.append("px");
    };
    std::size_t i = 0;
    while (i < value.size()) {
        std::size_t separator = space_length_at(value, i);
        if (separator == 0 && (value[i] == ',' || value[i] == '/'))
            separator = 1;
        if (separator == 0) {
            ++i;
            continue;
        }
        end_token(i);
        out.append(value.substr(i, separator));
        i += separator;
        token_start = i;
    }
    end_token(value.size());
    return out;
}

// Sheets are joined with a line feed, and each must end as a browser would read it alone: a string
// still open at its end is closed, a lone backslash at its very end is dropped, and the blocks and
// parentheses it leaves open are closed. Otherwise an open string or an escaped line break would carry
// one sheet's text into the next, or an open image-set( would make the next sheet's strings addresses.
void close_sheet(std::string& s) {
    std::string open; // '(' and '{' still open, innermost last
    const std::string lower = ascii_lower(s);
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\\') {
            if (i + 1 == s.size()) {
                s.pop_back();
                break;
            }
            i += 2;
            continue;
        }
        if (lower.compare(i, 4, "url(") == 0) {
            const std::size_t end = reference_end(s, i + 4);
            if (end < s.size()) {
                i = end + 1;
                continue;
            }
            // A reference open to the end: close it as a url would be closed.
            if (s.back() == '\\')
                s.pop_back();
            open.push_back('(');
            break;
        }
        if (c == '"' || c == '\'') {
            std::size_t j = i + 1;
            bool closed = false;
            while (j < s.size()) {
                if (s[j] == '\\') {
                    if (j + 1 == s.size()) {
                        s.pop_back();
                        break;
                    }
                    j += 2;
                    continue;
                }
                if (s[j] == c) {
                    closed = true;
                    ++j;
                    break;
                }
                if (is_line_break(s[j])) {
                    closed = true;
                    break;
                }
                ++j;
            }
            if (!closed) {
                s.push_back(c);
                break;
            }
            i = j;
            continue;
        }
        if (c == '(' || c == '{')
            open.push_back(c);
        else if ((c == ')' && !open.empty() && open.back() == '(') || (c == '}' && !open.empty() && open.back() == '{'))
            open.pop_back();
        ++i;
    }
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        s.push_back(*it == '(' ? ')' : '}');
}

} // namespace

bool names_elsewhere(std::string_view value) {
    std::string folded;
    folded.reserve(value.size());
    std::size_t i = 0;
    while (i < value.size()) {
        const CodePoint cp = code_point_at(value, i);
        const bool dropped =
            cp.value <= 0x20 || is_unicode_space(cp.value) || (cp.value >= 0x7F && cp.value <= 0x9F);
        if (!dropped) {
            // A URL parser reads a backslash as a slash, so "/\\host" and "\\/host" are network paths too.
            if (value[i] == '\\')
                folded.push_back('/');
            else if (cp.length == 1)
                folded.push_back(ascii_lower(value[i]));
            else
                folded.append(value.substr(i, cp.length));
        }
        i += cp.length;
    }
    for (std::string_view needle :
         {"http:", "https:", "file:", "javascript:", "vbscript:", "data:", "//"}) {
        if (folded.find(needle) != std::string::npos)
            return true;
    }
    return false;
}

std::string css_unescape(std::string_view text) {
    if (text.find('\\') == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '\\') {
            out.push_back(text[i]);
            ++i;
            continue;
        }
        if (i + 1 >= text.size())
            break;
        if (is_hex_digit(text[i + 1])) {
            std::size_t j = i + 1;
            char32_t value = 0;
            while (j < text.size() && j < i + 7 && is_hex_digit(text[j])) {
                const char h = ascii_lower(text[j]);
                value = value * 16 + static_cast<char32_t>(is_ascii_digit(h) ? h - '0' : h - 'a' + 10);
                ++j;
            }
            if (j < text.size())
                j += space_length_at(text, j);
            if (value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF))
                append_utf8(out, value);
            i = j;
        } else {
            const std::size_t len = code_point_at(text, i + 1).length;
            out.append(text.substr(i + 1, len));
            i += 1 + len;
        }
    }
    return out;
}

std::string_view generic_for(std::string_view family) {
    const std::string lowered = ascii_lower(family);
    for (const auto word : monospace_words)
        if (lowered.find(word) != std::string::npos)
            return "monospace";
    for (const auto word : serif_words)
        if (lowered.find(word) != std::string::npos)
            return "serif";
    return "sans-serif";
}

std::string px_declaration(std::string_view declaration) {
    const auto colon = declaration.find(':');
    if (colon == std::string_view::npos)
        return std::string(declaration);
    const std::string property = ascii_lower(trim(declaration.substr(0, colon)));
    if (property == "font-family")
        return font_family_declaration(declaration, colon);
    for (const auto name : length_properties)
        if (property == name)
            return length_declaration(declaration, colon);
    return std::string(declaration);
}

std::string sanitize_css(std::string_view css, CssContext context, Inliner& inliner) {
    std::string s = strip_comments(css);
    s = letter_escapes(s, LetterEscapes::Resolve);
    // A removal can close up what stood around it into a new import or comment ("@impo@import;rt"),
    // so both passes repeat until nothing changes.
    for (;;) {
        std::string next = strip_comments(strip_imports(s));
        if (next == s)
            break;
        s = std::move(next);
    }
    s = empty_remote_strings(s);
    s = px_declarations(s, context);
    s = replace_urls(s, inliner);
    return letter_escapes(s, LetterEscapes::Neutralise);
}

std::string cleaned_styles(const std::vector<std::string>& styles, Inliner& inliner) {
    std::string joined;
    for (std::size_t i = 0; i < styles.size(); ++i) {
        if (i > 0)
            joined.push_back('\n');
        std::string sheet = sanitize_css(styles[i], CssContext::Sheet, inliner);
        close_sheet(sheet);
        joined.append(sheet);
    }
    // The result stands inside a <style> element, which the HTML parser ends at the first "</style".
    // A linked style sheet can hold that text, so every "</" becomes "<\/": "\/" is an escaped slash,
    // which reads the same inside a CSS string, and "</" has no other use in CSS; HTML sees no end tag.
    if (joined.find("</") == std::string::npos)
        return joined;
    std::string out;
    out.reserve(joined.size() + 16);
    std::size_t run = 0;
    for (std::size_t at = joined.find("</"); at != std::string::npos; at = joined.find("</", at + 2)) {
        out.append(joined, run, at + 1 - run);
        out.push_back('\\');
        run = at + 1;
    }
    out.append(joined, run);
    return out;
}

} // namespace quicklook
