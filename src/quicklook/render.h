// One preview output folder (Preview.html and its attachments) turned into a Preview record: sheets,
// a lone PDF, slides or a document, each page a self-contained sanitised HTML document, pictures
// inlined within a byte budget.
#pragma once

#include "quicklook/attachments.h"
#include "quicklook/html.h"
#include "quicklook/record.h"
#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quicklook {

inline constexpr std::string_view k_could_not_preview = "Quick Look could not preview that file";
// The picture budget of one preview.
inline constexpr std::uint64_t k_picture_budget = 50'331'648;
// Preview.html is read only up to this size.
inline constexpr std::uint64_t max_preview_html_bytes = 33'554'432;

// The base CSS and the page CSS of documents and sheets, and of slides.
inline constexpr std::string_view k_document_css = "html,body{margin:0;padding:0;background:#fff}";
inline constexpr std::string_view k_slide_css =
    "html,body{margin:0;padding:0;background:transparent;overflow:hidden}div.slide{margin:0 "
    "!important;-webkit-box-shadow:none !important;box-shadow:none !important;position:relative}";

// One page on one line: the base CSS, the sanitised CSS, the page CSS, then the body with its
// filtered attributes.
std::string assemble_page(std::string_view cleaned_css, std::string_view body_attrs, std::string_view page_css,
                          std::string_view body);

// A document's whole text made into one document page through the sanitiser.
std::string document_page(const Parsed& parsed, Inliner& inliner);

// The slide-size rule: the first declaration of `property` in a `{...}` block that reads as a number.
std::optional<std::uint32_t> slide_size(std::string_view block, std::string_view property);

util::Result<Preview> render_dir(const std::filesystem::path& folder, std::uint64_t budget);

} // namespace quicklook
