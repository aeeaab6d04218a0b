/*
 * Turns one output folder into a Preview record by trying the shapes in a fixed order: tabbed
 * sheets, a lone PDF, slides, and last a plain document. The HTML is tokenised and searched for
 * sheet links; when no sheets are found, the same tokens are parsed into styles and body, and the
 * later shapes are judged on those. One Inliner serves the whole rendering, so pages share its
 * picture list and budget, and its results are collected after the last page is built. Each shape
 * ends in finish, which applies the size limit.
 */
#include "quicklook/render.h"

#include "quicklook/css.h"
#include "quicklook/digest.h"
#include "quicklook/text.h"
#include "util/files.h"

#include <sys/stat.h>

#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace quicklook {

namespace {

util::Error could_not() { return util::err(std::string(k_could_not_preview)); }

// The first value of attribute `name`, trimmed.
std::optional<std::string_view> first_attr(const std::vector<Attr>& attrs, std::string_view name) {
    // The first attribute of that name decides, even with an empty value; later ones are ignored.
    // The result is a view into attrs, so callers copy it when it has to outlive the tokens.
    for (const auto& a : attrs)
        if (a.name == name)
            return trim(a.value);
    return std::nullopt;
}

// A missing attribute gives false, so callers may dereference the name once this returned true.
// The suffix is compared without regard to letter case.
bool is_named_attachment(std::optional<std::string_view> name, std::string_view suffix) {
    return name && is_attachment_name(*name) && iends_with(*name, suffix);
}

struct Sheet {
    std::string name;
    std::string label;
};

std::vector<Sheet> find_sheets(const std::vector<Tok>& tokens) {
    std::vector<Sheet> sheets;
    bool in_header = false;
    // Text of the current tab header. It is kept after the header's div closes, because the sheet
    // link may follow outside it, and is cleared once a sheet has taken it as its label.
    std::string buffer;
    for (const auto& t : tokens) {
        if (t.kind == Tok::Kind::Text && in_header) {
            buffer += t.text;
        } else if (t.kind == Tok::Kind::Start && t.name == "div") {
            if (class_has(t.attrs, "TabHeader")) {
                buffer.clear();
                in_header = true;
            }
        } else if (t.kind == Tok::Kind::End && t.name == "div") {
            // The first closing div ends the collecting, whether it belongs to the header or to a
            // div nested in it.
            in_header = false;
        } else if (t.kind == Tok::Kind::Start && t.name == "a") {
            const auto href = first_attr(t.attrs, "href");
            if (is_named_attachment(href, ".html")) {
                sheets.push_back({std::string(*href), decode_entities(trim(buffer))});
                buffer.clear();
            }
        }
    }
    // Frames are a fallback for output without sheet links. Their sheets get empty labels, as no
    // header text is tied to a frame.
    if (!sheets.empty())
        return sheets;
    for (const auto& t : tokens) {
        if (t.kind != Tok::Kind::Start || t.name != "iframe")
            continue;
        const auto src = first_attr(t.attrs, "src");
        if (is_named_attachment(src, ".html"))
            sheets.push_back({std::string(*src), {}});
    }
    return sheets;
}

// The attachment name of the one PDF picture that is all a body shows, if that is what it is.
std::optional<std::string> lone_pdf(const std::vector<Tok>& body) {
    // Stays empty when the body has no img at all, which also means that this is no lone PDF.
    // Visible text, a second img, an img of another type or a slide element rules it out; other
    // tags are ignored.
    std::optional<std::string> candidate;
    for (const auto& t : body) {
        if (t.kind == Tok::Kind::Text) {
            if (!trim(t.text).empty())
                return std::nullopt;
        } else if (t.kind == Tok::Kind::Start && t.name == "img") {
            const auto src = first_attr(t.attrs, "src");
            if (candidate || !is_named_attachment(src, ".pdf"))
                return std::nullopt;
            candidate = std::string(*src);
        } else if (t.kind == Tok::Kind::Start && class_has(t.attrs, "slide")) {
            return std::nullopt;
        }
    }
    return candidate;
}

// Token ranges [first, last] of the top-level slides.
std::vector<std::pair<std::size_t, std::size_t>> find_slides(const std::vector<Tok>& body) {
    std::vector<std::pair<std::size_t, std::size_t>> slides;
    bool in_slide = false;
    std::size_t start = 0;
    // Counts the open divs within the current slide, the slide's own included. A slide holding one
    // inner div goes 1, 2, 1, and the next closing div ends it. A slide inside a slide only raises
    // the count and gets no range of its own.
    std::size_t depth = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const Tok& t = body[i];
        if (t.name != "div" || (t.kind == Tok::Kind::Start && t.self_closing))
            continue;
        if (t.kind == Tok::Kind::Start) {
            if (in_slide) {
                ++depth;
            } else if (class_has(t.attrs, "slide")) {
                in_slide = true;
                start = i;
                depth = 1;
            }
        } else if (t.kind == Tok::Kind::End && in_slide) {
            if (depth == 1) {
                slides.emplace_back(start, i);
                in_slide = false;
            } else {
                --depth;
            }
        }
    }
    // A slide whose closing div is missing runs to the last token.
    if (in_slide && !body.empty())
        slides.emplace_back(start, body.size() - 1);
    return slides;
}

std::pair<std::optional<std::uint32_t>, std::optional<std::uint32_t>> slide_dimensions(const Parsed& parsed) {
    for (const auto& style : parsed.styles) {
        std::string lower;
        lower.reserve(style.size());
        for (char c : style)
            lower += ascii_lower(c);
        std::size_t at = 0;
        while ((at = lower.find("div.slide", at)) != std::string::npos) {
            // Steps over the nine characters of "div.slide", so the next search moves on even when
            // this block gives no size.
            at += 9;
            const auto open = lower.find('{', at);
            if (open == std::string::npos)
                break;
            const auto close = lower.find('}', open);
            if (close == std::string::npos)
                break;
            const std::string_view block = std::string_view(lower).substr(open + 1, close - open - 1);
            const auto w = slide_size(block, "width");
            const auto h = slide_size(block, "height");
            // Both sizes must come from the same block; one with just a width or just a height is
            // passed over.
            if (w && h)
                return {w, h};
        }
    }
    return {parsed.width, std::nullopt};
}

} // namespace

// Pieces are joined as given, so callers pass them through the sanitiser first. A non-empty
// body_attrs must bring its own leading space, as it follows "<body" directly. The page CSS comes
// after the document's CSS, so it wins between rules of equal weight.
std::string assemble_page(std::string_view cleaned_css, std::string_view body_attrs, std::string_view page_css,
                          std::string_view body) {
    std::string page = "<!DOCTYPE html><html><head><style>html{-webkit-text-size-adjust:none}</style><style>";
    page += cleaned_css;
    page += "</style><style>";
    page += page_css;
    page += "</style></head><body";
    page += body_attrs;
    page += ">";
    page += body;
    page += "</body></html>";
    return page;
}

std::string document_page(const Parsed& parsed, Inliner& inliner) {
    // In this order, so pictures named in the CSS take the lowest indices.
    const std::string css = cleaned_styles(parsed.styles, inliner);
    const std::string attrs = attrs_html("body", parsed.body_attrs, inliner);
    const std::string body = emit(parsed.body, inliner);
    return assemble_page(css, attrs, k_document_css, body);
}

std::optional<std::uint32_t> slide_size(std::string_view block, std::string_view property) {
    // Walks the declarations between semicolons. In "width:auto;width:960.5px" the first value is
    // no number and is skipped, and the second gives 961. A number outside pixel_size's range ends
    // the search with no size. The property is matched exactly, which is why slide_dimensions
    // lowers the CSS first.
    while (true) {
        const auto semi = block.find(';');
        const std::string_view decl = block.substr(0, semi);
        const auto colon = decl.find(':');
        if (colon != std::string_view::npos && trim(decl.substr(0, colon)) == property) {
            std::string_view value = trim(decl.substr(colon + 1));
            while (value.ends_with("px"))
                value.remove_suffix(2);
            if (const auto x = parse_decimal(trim(value)))
                return pixel_size(*x);
        }
        if (semi == std::string_view::npos)
            return std::nullopt;
        block.remove_prefix(semi + 1);
    }
}

util::Result<Preview> render_dir(const fs::path& folder, std::uint64_t budget) {
    const fs::path html_path = folder / "Preview.html";
    struct stat st {};
    // lstat does not follow links, so a Preview.html that is a link is refused along with folders
    // and oversized files.
    if (::lstat(html_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) > max_preview_html_bytes)
        return could_not();
    const util::FileRead read = util::read_whole(html_path, max_preview_html_bytes);
    if (read.kind != util::FileRead::Kind::Text)
        return could_not();
    // Pages mark picture references with U+0001, so one left in from the source text could be
    // taken for such a mark. The lossy decoding comes first and gives the valid UTF-8 that
    // write_preview insists on.
    const std::string text = strip_controls(utf8_lossy(read.text));

    const DirAttachments attachments(folder);
    Inliner inliner(attachments, budget);

    std::vector<Tok> tokens = tokenize(text);
    const std::vector<Sheet> sheets = find_sheets(tokens);
    if (!sheets.empty()) {
        Preview p;
        p.kind = PreviewKind::Sheet;
        for (const auto& sheet : sheets) {
            // An unreadable sheet is left out together with its label, which keeps pages and
            // labels the same length.
            const auto sheet_text = Inliner::text(attachments, sheet.name);
            if (!sheet_text)
                continue;
            p.pages.push_back(document_page(parse(*sheet_text, attachments), inliner));
            p.labels.push_back(sheet.label);
        }
        if (p.pages.empty())
            return could_not();
        p.omitted = inliner.omitted();
        p.pictures = inliner.take_pictures();
        return finish(std::move(p));
    }

    // The tokens can be given away here, since find_sheets copied the names and labels it
    // returned.
    const Parsed parsed = parse(std::move(tokens), attachments);
    if (const auto pdf_name = lone_pdf(parsed.body)) {
        const auto bytes = attachments.read(*pdf_name);
        if (!bytes)
            return could_not();
        // Charged by the encoded length before encoding, so a PDF over the budget is refused
        // without building its base64 text.
        if (!inliner.charge(base64_length(bytes->size())))
            return could_not();
        Preview p;
        p.kind = PreviewKind::Pdf;
        p.pdf = base64(*bytes);
        p.omitted = inliner.omitted();
        return finish(std::move(p));
    }

    // Cleaned once and copied into each slide's page, so pictures named in the CSS go through the
    // inliner a single time however many slides there are.
    const std::string css = cleaned_styles(parsed.styles, inliner);
    const std::string attrs = attrs_html("body", parsed.body_attrs, inliner);
    const auto slides = find_slides(parsed.body);
    Preview p;
    if (!slides.empty()) {
        p.kind = PreviewKind::Slides;
        for (const auto& [first, last] : slides) {
            // last is the index of the slide's final token, hence the one added for the end
            // iterator.
            const std::vector<Tok> slice(parsed.body.begin() + static_cast<std::ptrdiff_t>(first),
                                         parsed.body.begin() + static_cast<std::ptrdiff_t>(last) + 1);
            const std::string body = emit(slice, inliner);
            p.pages.push_back(assemble_page(css, attrs, k_slide_css, body));
        }
        std::tie(p.width, p.height) = slide_dimensions(parsed);
    } else {
        const std::string body = emit(parsed.body, inliner);
        // A body with nothing left after sanitising counts as a failed preview, not as an empty
        // page.
        if (trim(body).empty())
            return could_not();
        p.kind = PreviewKind::Document;
        p.pages.push_back(assemble_page(css, attrs, k_document_css, body));
        p.width = parsed.width;
    }
    p.omitted = inliner.omitted();
    p.pictures = inliner.take_pictures();
    return finish(std::move(p));
}

} // namespace quicklook
