// The preview record: what a Quick Look preview of a notes file becomes, its compact JSON form (the
// command's answer and the cached preview.json) and the strict reader of that form.
#pragma once

#include "util/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quicklook {

// Pages, pictures and pdf together may hold at most this many bytes of text.
inline constexpr std::uint64_t max_answer_bytes = 67'108'864;

enum class PreviewKind { Slides, Document, Sheet, Pdf };

// "slides", "document", "sheet" or "pdf".
std::string_view kind_json(PreviewKind kind);
// "Slides", "Document", "Sheet" or "Pdf", as the log line names the kind.
std::string_view kind_debug(PreviewKind kind);

struct Preview {
    PreviewKind kind = PreviewKind::Document;
    // Each page is one complete HTML document on one line.
    std::vector<std::string> pages;
    // Data URLs; a page names picture i as U+0001, i in decimal, U+0001.
    std::vector<std::string> pictures;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    // One tab name per page for sheets, empty otherwise.
    std::vector<std::string> labels;
    // The PDF's bytes in base64 for a PDF preview.
    std::optional<std::string> pdf;
    // Picture references dropped for want of picture budget, each reference counted.
    std::uint32_t omitted = 0;

    bool operator==(const Preview&) const = default;
};

// The compact JSON text: all eight keys in their fixed order, absent values as null. Fails only when a
// string is not valid UTF-8.
util::Result<std::string> write_preview(const Preview& preview);

// Reads the JSON text back. Refuses (with a reason for the log) anything but one object holding kind,
// pages, pictures, labels and omitted of the right types, a key given twice, and text after the object.
// Other keys are ignored; width, height and pdf may be null or missing.
util::Result<Preview> read_preview(std::string_view text);

// The last step of every rendering: refuses a record whose pages, pictures and pdf add up to more than
// max_answer_bytes with "That preview is too large to show".
util::Result<Preview> finish(Preview preview);

} // namespace quicklook
