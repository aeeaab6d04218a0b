// The HTML half of the preview sanitiser: a small tolerant tokenizer, a decoder for a fixed set of
// character references, a parser that keeps only the harmless elements of the body and collects the
// page's style sheets and viewport width, and an emitter that writes the kept tokens back, every
// attribute passing a filter. It is made for the pages Quick Look writes, not as a general HTML parser:
// it builds no tree, implies or closes no elements and never repairs nesting.
#pragma once

#include "quicklook/attachments.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quicklook {

struct Attr {
    std::string name;  // ASCII lower case
    std::string value; // character references decoded

    bool operator==(const Attr&) const = default;
};

struct Tok {
    enum class Kind {
        Text,  // `text` as it stood in the source, references not decoded
        Start, // `name`, `attrs`, `self_closing`
        End,   // `name`
        Other, // a comment, a declaration or a processing instruction
    };
    Kind kind = Kind::Other;
    std::string name;
    std::string text;
    std::vector<Attr> attrs;
    bool self_closing = false;

    static Tok make_text(std::string text) { return Tok{Kind::Text, {}, std::move(text), {}, false}; }
    static Tok make_start(std::string name, std::vector<Attr> attrs, bool self_closing) {
        return Tok{Kind::Start, std::move(name), {}, std::move(attrs), self_closing};
    }
    static Tok make_end(std::string name) { return Tok{Kind::End, std::move(name), {}, {}, false}; }
    static Tok make_other() { return Tok{}; }

    bool operator==(const Tok&) const = default;
};

struct Parsed {
    // Style sheet texts in document order: style elements and linked style sheet attachments.
    std::vector<std::string> styles;
    // The attributes of the last body start tag.
    std::vector<Attr> body_attrs;
    // The kept tokens.
    std::vector<Tok> body;
    // The viewport width, when a usable viewport declaration was found.
    std::optional<std::uint32_t> width;
};

std::vector<Tok> tokenize(std::string_view text);

// Decodes numeric references and the ten named ones (lt, gt, amp, quot, apos, nbsp, sol, colon, tab,
// newline; any letter case, the semicolon optional). Control characters decode to nothing; anything
// else unknown stays as written.
std::string decode_entities(std::string_view text);

// `attachments` is used only to read linked style sheets.
Parsed parse(std::string_view text, const Attachments& attachments);
// The same over tokens already made, which it consumes.
Parsed parse(std::vector<Tok> tokens, const Attachments& attachments);

// True when some class attribute has `name` among its white-space separated words (case-sensitive).
bool class_has(const std::vector<Attr>& attrs, std::string_view name);

// The attributes that pass the filter, each as a blank, the name, '=' and the escaped value in quotes.
std::string attrs_html(std::string_view tag, const std::vector<Attr>& attrs, Inliner& inliner);

// The tokens written back as HTML, with no indentation or line breaks added.
std::string emit(const std::vector<Tok>& tokens, Inliner& inliner);

} // namespace quicklook
