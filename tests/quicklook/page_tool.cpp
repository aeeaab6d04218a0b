// Test-only: turns documents and style sheets into sanitised preview pages, so that a conformant HTML
// parser and a browser's CSS tokenizer can check the output from outside (reparse.test.mjs).
// Reads a JSON array from standard input; each item is {"html": text} or {"sheets": [text...],
// "inline": text}. Writes a JSON array: {"page": text, "kept": [tag names]} or {"sheet": text,
// "inline": text}. Attachments come from the test fixtures' output folder.
#include "quicklook/css.h"
#include "quicklook/html.h"
#include "quicklook/render.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <iterator>
#include <set>

using namespace quicklook;

namespace {

std::vector<std::string> kept_tags(std::string_view html, const Attachments& attachments) {
    std::set<std::string> names;
    for (const auto& t : parse(html, attachments).body)
        if (t.kind == Tok::Kind::Start)
            names.insert(t.name);
    return {names.begin(), names.end()};
}

} // namespace

int main() {
    const std::string input{std::istreambuf_iterator<char>(std::cin), {}};
    const auto items = nlohmann::json::parse(input);
    const DirAttachments attachments(TUVORA_FIXTURES "/quicklook/output");
    auto out = nlohmann::json::array();
    for (const auto& item : items) {
        Inliner inliner(attachments, 50'331'648);
        if (item.contains("html")) {
            const std::string html = item.at("html").get<std::string>();
            out.push_back({{"page", document_page(parse(html, attachments), inliner)}, {"kept", kept_tags(html, attachments)}});
        } else {
            const auto sheets = item.at("sheets").get<std::vector<std::string>>();
            const std::string inline_css = item.value("inline", std::string());
            out.push_back({{"sheet", cleaned_styles(sheets, inliner)},
                           {"inline", sanitize_css(inline_css, CssContext::Inline, inliner)}});
        }
    }
    // Random input is not always valid UTF-8; the checker reads the bytes as Latin-1 where needed.
    std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return 0;
}
