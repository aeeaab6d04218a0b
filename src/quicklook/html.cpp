/*
 * Splits page markup into a flat list of tokens, filters that list and writes it back as markup.
 * Tokenize decodes attribute values as it goes, so later checks see plain characters. Parse drops
 * unwanted elements, moves style sheets and the viewport width out of the token list, and keeps
 * the rest as the body. Attributes of kept tags pass through parse unchecked; emit filters them
 * through attrs_html as it writes, handing style values and attachment pictures to the inliner.
 * Body text and attributes therefore need emit, or attrs_html for the body tag's own attributes,
 * before they can stand in a page.
 */
#include "quicklook/html.h"

#include "quicklook/css.h"
#include "quicklook/text.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace quicklook {

namespace {

// A vertical tab is not in this set, so it becomes part of a tag or attribute name instead of
// ending it.
bool is_html_space(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// The comparison is exact. The lists are lower case, and the tokenizer lower-cases tag and
// attribute names before they get here.
bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements whose content the tokenizer keeps as one text token. `xmp` and `plaintext` are left out on
// purpose: inside a `select` a browser ignores those tags and reads their content as markup, so that
// content must pass the filter like any other markup. Elsewhere a browser reads it as raw text, which
// shows the filtered tags as letters and runs nothing, since text is written with "<" escaped.
// (Textarea content is text in every context our output can reach.)
bool is_raw_text(std::string_view name) {
    return one_of(name,
                  {"textarea", "noframes", "noscript", "noembed", "script", "iframe", "style", "title"});
}

// Elements dropped together with their content. `svg` and `math` are among them: inside them a
// browser reads textarea and style content as markup, which would let that content past the filter.
bool is_dropped_with_content(std::string_view name) {
    return one_of(name, {"form", "frame", "title", "script", "iframe", "object", "applet", "noscript",
                         "template", "frameset", "noframes", "noembed", "animate", "animatetransform",
                         "animatemotion", "set", "portal", "svg", "math"});
}

// Covers the end tags of elements whose start tags parse does not keep, since a leftover end tag
// could close something else in the page. A name added to is_dropped_with_content or to the start
// tag branches of parse belongs here too.
bool is_dropped_end_tag(std::string_view name) {
    return one_of(name, {"html",          "head",     "body",    "meta",   "base",     "link",
                         "form",          "style",    "embed",   "param",  "frame",    "keygen",
                         "script",        "iframe",   "object",  "applet", "noscript", "template",
                         "frameset",      "noframes", "noembed", "title",  "animate",  "animatetransform",
                         "animatemotion", "set",      "portal",  "svg",    "math"});
}

// These go whatever their value is; attrs_html drops further names by pattern and judges the
// remaining ones by value.
bool is_dropped_attribute(std::string_view name) {
    return one_of(name, {"is", "ping", "cite", "srcset", "srcdoc", "action", "target", "lowsrc", "dynsrc",
                         "usemap", "poster", "classid", "archive", "manifest", "codebase", "longdesc",
                         "formaction", "http-equiv"});
}

struct NamedReference {
    // Written without "&" and ";", and matched in any letter case.
    std::string_view name;
    std::string_view text;
};
// The punctuation and white space entries matter to the address checks: "java&tab;script&colon;"
// decodes to "java", a tab and "script:", which names_elsewhere folds to "javascript:" and
// refuses.
constexpr std::array<NamedReference, 10> named_references = {{
    {"lt", "<"},
    {"gt", ">"},
    {"amp", "&"},
    {"quot", "\""},
    {"apos", "'"},
    {"nbsp", "\xC2\xA0"},
    {"sol", "/"},
    {"colon", ":"},
    {"tab", "\t"},
    {"newline", "\n"},
}};

// The value of a numeric reference run ("#65", "#x41"), or none when the run is not wholly a number that
// fits 32 bits.
std::optional<std::uint32_t> numeric_reference(std::string_view run) {
    // The caller has checked that the run starts with "#", so there is a character to skip.
    std::string_view digits = run.substr(1);
    unsigned base = 10;
    if (!digits.empty() && (digits.front() == 'x' || digits.front() == 'X')) {
        digits.remove_prefix(1);
        base = 16;
    }
    // A bare "#" or "#x" has no digits and is not a number.
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        unsigned d;
        if (is_ascii_digit(c))
            d = static_cast<unsigned>(c - '0');
        else if (base == 16 && is_hex_digit(c))
            d = static_cast<unsigned>(ascii_lower(c) - 'a' + 10);
        else
            return std::nullopt;
        // For "#x41" this gives 4, then 4 * 16 + 1 = 65. Testing the limit after each digit keeps
        // the 64-bit value from overflowing, however long the run is.
        value = value * base + d;
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// With a repeated attribute the first one counts, as in a browser. The pointer leads into the
// vector and is valid only while that vector stays unchanged.
const Attr* first_attr(const std::vector<Attr>& attrs, std::string_view name) {
    for (const auto& a : attrs)
        if (a.name == name)
            return &a;
    return nullptr;
}

// Reads the comma-separated content of a viewport meta tag. In "initial-scale=1, width=600" the
// first piece has another name and the second supplies 600. A width that does not parse, or that
// pixel_size refuses, is passed over and the search goes on.
std::optional<std::uint32_t> viewport_width(const std::vector<Attr>& attrs) {
    const Attr* name = first_attr(attrs, "name");
    if (name == nullptr || !iequals(name->value, "viewport"))
        return std::nullopt;
    const Attr* content = first_attr(attrs, "content");
    if (content == nullptr)
        return std::nullopt;
    std::string_view rest = content->value;
    for (;;) {
        const auto comma = rest.find(',');
        // Without a comma the position is npos, and substr then takes all that is left.
        const std::string_view piece = rest.substr(0, comma);
        if (const auto eq = piece.find('=');
            eq != std::string_view::npos && iequals(trim(piece.substr(0, eq)), "width")) {
            if (const auto x = parse_decimal(trim(piece.substr(eq + 1)))) {
                if (const auto width = pixel_size(*x))
                    return width;
            }
        }
        if (comma == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(comma + 1);
    }
}

// Index of the first "</" followed by `name` in any letter case, at or after `from`; the text's end
// when there is none.
std::size_t raw_text_end(std::string_view text, std::size_t from, std::string_view name) {
    // The index returned is that of the "<", so the end tag itself is still unread and goes
    // through the tokenizer's main loop as usual.
    for (std::size_t at = text.find("</", from); at != std::string_view::npos; at = text.find("</", at + 2)) {
        if (iequals(text.substr(at + 2, name.size()), name))
            return at;
    }
    return text.size();
}

// A single pass with a cursor. Ordinary text collects in m_text and becomes a token only when a
// tag or comment follows or the input ends, so each handler flushes it before adding its own
// token; otherwise text would land after the tag it preceded. Each branch of the loop must move
// m_i forward. One object serves one run, which moves the result out.
class Tokenizer {
  public:
    explicit Tokenizer(std::string_view text) : m_s(text) {}

    std::vector<Tok> run() {
        const std::size_t n = m_s.size();
        // Each tag makes at most one token and one text token after it, so this is enough room.
        m_out.reserve(2 * static_cast<std::size_t>(std::count(m_s.begin(), m_s.end(), '<')) + 1);
        while (m_i < n) {
            // A "<" as the very last character cannot open anything and is text. The test also
            // makes the read of the next character valid.
            if (m_s[m_i] != '<' || m_i + 1 >= n) {
                text_run();
                continue;
            }
            const char next = m_s[m_i + 1];
            // Comments are tested before other "<!" forms because they may contain ">". One that
            // is never closed takes the rest of the input with it.
            if (m_s.substr(m_i, 4) == "<!--") {
                const auto close = m_s.find("-->", m_i + 4);
                skip_to(close == std::string_view::npos ? n : close + 3);
            } else if (next == '!' || next == '?') {
                const auto close = m_s.find('>', m_i + 2);
                skip_to(close == std::string_view::npos ? n : close + 1);
            } else if (next == '/' && m_i + 2 < n && is_ascii_letter(m_s[m_i + 2])) {
                end_tag();
            } else if (is_ascii_letter(next)) {
                start_tag();
            } else {
                // A "<" that opens no tag, as in "a < b" or "</3", joins the text around it, and
                // append_text later writes it as a reference.
                text_run();
            }
        }
        // Text after the last tag has no handler following it to flush it.
        flush_text();
        return std::move(m_out);
    }

  private:
    // Text up to the next "<" after the current position; adjacent runs merge into one token.
    void text_run() {
        // The search starts one character on, so that a "<" at the current position is taken as
        // text and the loop moves forward.
        const auto next = m_s.find('<', m_i + 1);
        const std::size_t end = next == std::string_view::npos ? m_s.size() : next;
        m_text.append(m_s.substr(m_i, end - m_i));
        m_i = end;
    }

    void flush_text() {
        if (!m_text.empty()) {
            m_out.push_back(Tok::make_text(std::move(m_text)));
            // A moved-from string has no guaranteed content, so it is emptied before the next run
            // is appended.
            m_text.clear();
        }
    }

    // A comment, declaration or processing instruction.
    void skip_to(std::size_t end) {
        flush_text();
        m_out.push_back(Tok::make_other());
        m_i = end;
    }

    // Leaves `i` on the character that ended the name: a space, "/", ">" or the end of the input.
    // "<br/>" thus gives "br".
    std::string tag_name(std::size_t& i) const {
        const std::size_t start = i;
        while (i < m_s.size() && !is_html_space(m_s[i]) && m_s[i] != '/' && m_s[i] != '>')
            ++i;
        return ascii_lower(m_s.substr(start, i - start));
    }

    void end_tag() {
        flush_text();
        std::size_t i = m_i + 2;
        std::string name = tag_name(i);
        // Anything between the name and the next ">" is ignored, quotes included, so "</p
        // x='a>b'>" ends at the first ">".
        const auto close = m_s.find('>', i);
        m_i = close == std::string_view::npos ? m_s.size() : close + 1;
        m_out.push_back(Tok::make_end(std::move(name)));
    }

    // Reads the name, then attributes until a ">" outside quotes. If the input ends first, the
    // token is still made from what was read.
    void start_tag() {
        flush_text();
        const std::size_t n = m_s.size();
        std::size_t i = m_i + 1;
        std::string name = tag_name(i);
        std::vector<Attr> attrs;
        bool self_closing = false;
        while (i < n && m_s[i] != '>') {
            const char c = m_s[i];
            if (is_html_space(c)) {
                ++i;
                continue;
            }
            if (c == '/') {
                ++i;
                // Only a slash directly before ">" marks the tag as self-closing. Elsewhere it
                // just separates attributes, so "<img/src=x>" has a src.
                if (i < n && m_s[i] == '>')
                    self_closing = true;
                continue;
            }
            const std::size_t name_start = i;
            while (i < n && !is_html_space(m_s[i]) && m_s[i] != '/' && m_s[i] != '=' && m_s[i] != '>')
                ++i;
            const std::string_view attr_name = m_s.substr(name_start, i - name_start);
            // Spaces may stand on both sides of "=". If no "=" follows, the attribute has an empty
            // value and the next name starts here.
            while (i < n && is_html_space(m_s[i]))
                ++i;
            std::string_view value;
            if (i < n && m_s[i] == '=') {
                ++i;
                while (i < n && is_html_space(m_s[i]))
                    ++i;
                if (i < n && (m_s[i] == '"' || m_s[i] == '\'')) {
                    const char quote = m_s[i];
                    const auto close = m_s.find(quote, i + 1);
                    // A quote that is never closed makes the value run to the end of the input.
                    const std::size_t end = close == std::string_view::npos ? n : close;
                    value = m_s.substr(i + 1, end - i - 1);
                    i = close == std::string_view::npos ? n : close + 1;
                } else {
                    const std::size_t start = i;
                    // A slash does not end an unquoted value: "<a href=x/>" has the value "x/" and
                    // is not self-closing.
                    while (i < n && !is_html_space(m_s[i]) && m_s[i] != '>')
                        ++i;
                    value = m_s.substr(start, i - start);
                }
            }
            // The name is empty when an "=" stands where a name should start; its value has been
            // read past and is discarded. Decoding here lets the filters see what a browser would
            // see, and append_escaped encodes the value again on output.
            if (!attr_name.empty())
                attrs.push_back(Attr{ascii_lower(attr_name), decode_entities(value)});
        }
        if (i < n)
            ++i; // the closing '>'
        m_i = i;
        const bool raw = !self_closing && is_raw_text(name);
        // The name is moved into the token on the next line, so the search for the end tag needs
        // its own copy.
        std::string raw_name = raw ? name : std::string();
        m_out.push_back(Tok::make_start(std::move(name), std::move(attrs), self_closing));
        if (raw) {
            const std::size_t end = raw_text_end(m_s, m_i, raw_name);
            // The content becomes one undecoded token directly after the start tag, which is where
            // parse looks for a style sheet. Empty content makes no token.
            if (end > m_i)
                m_out.push_back(Tok::make_text(std::string(m_s.substr(m_i, end - m_i))));
            m_i = end;
        }
    }

    // A view of the caller's text, which must outlive the tokenizer.
    std::string_view m_s;
    // Position of the next unread character.
    std::size_t m_i = 0;
    std::string m_text;
    std::vector<Tok> m_out;
};

// Values arrive decoded, so "&" must be escaped as well: a source value "&amp;lt;" was decoded to
// "&lt;" and has to be written as "&amp;lt;" to mean the same again.
void append_escaped(std::string& out, std::string_view value) {
    for (const char c : value) {
        switch (c) {
        case '&':
            out.append("&amp;");
            break;
        case '"':
            out.append("&quot;");
            break;
        case '<':
            out.append("&lt;");
            break;
        case '>':
            out.append("&gt;");
            break;
        default:
            out.push_back(c);
        }
    }
}

// Text is written with every "<" as a reference. Text tokens can stand side by side in the output (a
// comment or a dropped element between them is gone), and a "<" written as it stood could then join
// the next piece into a tag that the filter never saw; a lone "</" would open a bogus comment that
// swallows the tag after it. "&" stays as the source wrote it, so references read the same, and inside
// a textarea, whose content a browser reads with references decoded, the shown text is unchanged.
void append_text(std::string& out, std::string_view text) {
    // Start of the stretch not copied yet. For "a<b" the loop writes "a" and the reference, and
    // the last append writes "b".
    std::size_t run = 0;
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        out.append(text.substr(run, at - run));
        out.append("&lt;");
        run = at + 1;
    }
    out.append(text.substr(run));
}

void append_attr(std::string& out, std::string_view name, std::string_view value) {
    out.push_back(' ');
    out.append(name);
    out.append("=\"");
    append_escaped(out, value);
    out.push_back('"');
}

} // namespace

std::vector<Tok> tokenize(std::string_view text) {
    return Tokenizer(text).run();
}

// Makes one pass and does not rescan its output, so "&amp;lt;" yields "&lt;" and not "<". The
// closing semicolon is optional, but the whole run of letters, digits and "#" must match: "&lt" is
// decoded, "&ltx" stays as it is.
std::string decode_entities(std::string_view text) {
    auto amp = text.find('&');
    if (amp == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (amp != std::string_view::npos) {
        out.append(text.substr(i, amp - i));
        std::size_t j = amp + 1;
        while (j < text.size() && (is_ascii_alnum(text[j]) || text[j] == '#'))
            ++j;
        const std::string_view run = text.substr(amp + 1, j - amp - 1);
        bool decoded = false;
        if (!run.empty() && run.front() == '#') {
            // Surrogates and values above U+10FFFF are not characters; such a reference stays in
            // the text as written.
            if (const auto value = numeric_reference(run);
                value && *value <= 0x10FFFF && (*value < 0xD800 || *value > 0xDFFF)) {
                // A reference to a control character other than tab, line feed and carriage return
                // vanishes. In particular "&#1;" cannot produce the U+0001 that marks the
                // inliner's picture references.
                const bool control = (*value < 0x20 && *value != '\t' && *value != '\n' && *value != '\r') ||
                                     (*value >= 0x7F && *value <= 0x9F);
                if (!control)
                    append_utf8(out, static_cast<char32_t>(*value));
                decoded = true;
            }
        } else if (!run.empty()) {
            for (const auto& ref : named_references) {
                if (iequals(run, ref.name)) {
                    out.append(ref.text);
                    decoded = true;
                    break;
                }
            }
        }
        if (decoded) {
            i = j;
            if (i < text.size() && text[i] == ';')
                ++i;
        } else {
            // The '&' stays as text and the run after it is copied as ordinary text.
            out.push_back('&');
            i = amp + 1;
        }
        amp = text.find('&', i);
    }
    out.append(text.substr(i));
    return out;
}

Parsed parse(std::string_view text, const Attachments& attachments) {
    return parse(tokenize(text), attachments);
}

// Works through the tokens once, in order. Sheets, width and body attributes are moved into the
// result on the way, and whatever is kept forms the body.
Parsed parse(std::vector<Tok> tokens, const Attachments& attachments) {
    Parsed parsed;
    // Set between a head start tag and its end tag or the body tag. Meanwhile meta, link and style
    // are still read, but no text or tag is kept.
    bool in_head = false;
    const std::size_t n = tokens.size();
    // Kept tokens are moved forward within the token list, which then becomes the body; pages reach
    // 32 MiB, and a second list of that size is not needed.
    std::size_t kept = 0;
    const auto keep = [&](Tok& t) {
        // Until something has been dropped, source and target are the same token, and moving it
        // onto itself could empty it. The target never lies ahead of the token being read, so no
        // unread token is overwritten.
        if (&tokens[kept] != &t)
            tokens[kept] = std::move(t);
        ++kept;
    };
    for (std::size_t i = 0; i < n; ++i) {
        Tok& t = tokens[i];
        switch (t.kind) {
        case Tok::Kind::Other:
            break;
        case Tok::Kind::Text:
            if (!in_head)
                keep(t);
            break;
        case Tok::Kind::End:
            if (t.name == "head")
                in_head = false;
            else if (!is_dropped_end_tag(t.name) && !in_head)
                keep(t);
            break;
        case Tok::Kind::Start:
            if (t.name == "meta") {
                // The first viewport tag with a usable width wins; later ones are not read.
                if (!parsed.width)
                    parsed.width = viewport_width(t.attrs);
            } else if (t.name == "link") {
                const Attr* rel = first_attr(t.attrs, "rel");
                const Attr* href = first_attr(t.attrs, "href");
                // The rel value is searched, not compared, so "alternate stylesheet" counts too.
                // Only an attachment whose name ends in ".css" is taken; other links leave no
                // trace.
                if (rel != nullptr && href != nullptr &&
                    ascii_lower(rel->value).find("stylesheet") != std::string::npos) {
                    const std::string_view name = trim(href->value);
                    if (is_attachment_name(name) && iends_with(name, ".css")) {
                        // Linked and embedded sheets go into one list in page order, because later
                        // CSS rules override earlier ones of equal weight.
                        if (auto sheet = Inliner::text(attachments, name))
                            parsed.styles.push_back(std::move(*sheet));
                    }
                }
            } else if (t.name == "style") {
                if (i + 1 < n && tokens[i + 1].kind == Tok::Kind::Text) {
                    // The sheet text is taken here and stepped over; otherwise it would be kept as
                    // visible body text.
                    parsed.styles.push_back(std::move(tokens[i + 1].text));
                    ++i;
                }
            } else if (t.name == "head") {
                in_head = true;
            } else if (t.name == "body") {
                // A second body tag replaces the attributes of the first.
                parsed.body_attrs = std::move(t.attrs);
                in_head = false;
            } else if (t.name == "html" || t.name == "base") {
            } else if (is_dropped_with_content(t.name)) {
                if (t.self_closing)
                    break;
                // Skip through the matching end tag, counting nested elements of the same name; without
                // one, everything to the end goes.
                std::size_t depth = 1;
                std::size_t k = i + 1;
                for (; k < n; ++k) {
                    // For "<object><object></object></object>" the depth goes 1, 2, 1, 0, so the
                    // inner end tag does not end the skip.
                    const Tok& u = tokens[k];
                    if (u.kind == Tok::Kind::Start && u.name == t.name && !u.self_closing)
                        ++depth;
                    else if (u.kind == Tok::Kind::End && u.name == t.name && --depth == 0)
                        break;
                }
                // This is the matching end tag, which the loop's own increment then passes, or the
                // list's end, which stops the loop.
                i = k;
            } else if (t.name == "embed" || t.name == "param" || t.name == "keygen") {
            } else if (!in_head) {
                // Elements are kept unless a branch above claims them, so an unwanted element must
                // be named in one of the lists.
                keep(t);
            }
            break;
        }
    }
    // What lies past the kept tokens is dropped or already moved from.
    tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(kept), tokens.end());
    parsed.body = std::move(tokens);
    return parsed;
}

// Compares whole words, with letter case: the value "note big-box" has "big-box" but not "big" or
// "Note".
bool class_has(const std::vector<Attr>& attrs, std::string_view name) {
    for (const auto& a : attrs) {
        if (a.name != "class")
            continue;
        std::string_view rest = a.value;
        for (;;) {
            rest = trim_start(rest);
            if (rest.empty())
                break;
            std::size_t end = 0;
            // Moves by whole characters, so a space that takes several bytes is looked for only
            // where a character starts.
            while (end < rest.size() && space_length_at(rest, end) == 0)
                end += code_point_at(rest, end).length;
            if (rest.substr(0, end) == name)
                return true;
            rest.remove_prefix(end);
        }
    }
    return false;
}

// Each surviving attribute is written with a space before it, so the result can follow the tag
// name directly and is empty when nothing survives.
std::string attrs_html(std::string_view tag, const std::vector<Attr>& attrs, Inliner& inliner) {
    std::string out;
    for (const auto& a : attrs) {
        const std::string_view name = a.name;
        // The "on" prefix covers event handlers such as onclick, and the colon covers namespaced
        // names such as xlink:href, which could otherwise carry an address past the checks below.
        if ((name.size() >= 2 && name.starts_with("on")) || name.find(':') != std::string_view::npos ||
            name.starts_with("xmlns") || is_dropped_attribute(name))
            continue;
        if (name == "href") {
            // Only links within the page survive: "#top" is kept, "page.html" is not.
            const std::string_view value = trim(a.value);
            if (value.starts_with('#') && !names_elsewhere(value))
                append_attr(out, name, value);
        } else if (name == "style") {
            // Quotes that the sanitiser writes, as in url("..."), are escaped by append_attr and
            // so do not end the attribute.
            append_attr(out, name, sanitize_css(a.value, CssContext::Inline, inliner));
        } else if (name == "src" || name == "data" || name == "background") {
            // The browser loads these by itself, so only attachments, and data pictures on an img,
            // pass. Otherwise the attribute goes and the tag stays.
            const std::string_view value = trim(a.value);
            if (is_attachment_name(value)) {
                if (const auto reference = inliner.picture(value))
                    append_attr(out, name, *reference);
            } else if (tag == "img" && is_kept_data_image(value)) {
                append_attr(out, name, value);
            }
        } else if (!names_elsewhere(a.value)) {
            // The check looks anywhere in the value, so even a title or alt text that contains
            // "http:" loses its attribute.
            append_attr(out, name, a.value);
        }
    }
    return out;
}

std::string emit(const std::vector<Tok>& tokens, Inliner& inliner) {
    std::string out;
    // Only an estimate to save reallocations: three bytes cover "</>", and the extra quarter
    // leaves space for attributes and escapes. The string still grows if that is too little.
    std::size_t room = 0;
    for (const auto& t : tokens)
        room += t.text.size() + t.name.size() + 3;
    out.reserve(room + room / 4);
    for (const auto& t : tokens) {
        switch (t.kind) {
        case Tok::Kind::Text:
            append_text(out, t.text);
            break;
        case Tok::Kind::Start:
            out.push_back('<');
            out.append(t.name);
            out.append(attrs_html(t.name, t.attrs, inliner));
            if (t.self_closing)
                out.append(" /");
            out.push_back('>');
            break;
        case Tok::Kind::End:
            out.append("</");
            out.append(t.name);
            out.push_back('>');
            break;
        // Parse removes these, but a list straight from tokenize can hold them; they write
        // nothing.
        case Tok::Kind::Other:
            break;
        }
    }
    return out;
}

} // namespace quicklook
