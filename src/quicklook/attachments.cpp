/*
 * Checks attachment names, reads attachment files within size limits and turns pictures into data
 * URLs. Inliner::picture answers from its name cache and calls resolve for a new name; resolve
 * reads the bytes, looks them up by digest and stores a data URL if the budget allows. The page
 * text receives only a short marker with an index into the shared picture list. Text attachments
 * leave the budget alone and lose their control characters, which also keeps them from containing
 * a U+0001 picture marker of their own.
 */
#include "quicklook/attachments.h"

#include "quicklook/text.h"
#include "util/fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <limits>
#include <utility>

namespace quicklook {

namespace {

using util::Fd;

struct MimeEntry {
    std::string_view extension;
    std::string_view mime;
};
// Extensions are in lower case and matched in any case. PDF counts as a picture here, while SVG
// has no entry and so is never inlined.
constexpr std::array<MimeEntry, 9> mime_table = {{
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"bmp", "image/bmp"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"webp", "image/webp"},
    {"pdf", "application/pdf"},
}};

} // namespace

// "Attachment12.jpeg" passes. "Attachment.png" fails for lack of digits, and "Attachment1.tar.gz"
// fails because a dot is not allowed in the extension. A slash cannot pass either, so an accepted
// name stays a single path component.
bool is_attachment_name(std::string_view name) {
    constexpr std::string_view prefix = "Attachment";
    if (!name.starts_with(prefix))
        return false;
    std::size_t i = prefix.size();
    const std::size_t digits_start = i;
    while (i < name.size() && is_ascii_digit(name[i]))
        ++i;
    if (i == digits_start || i >= name.size() || name[i] != '.')
        return false;
    const std::string_view extension = name.substr(i + 1);
    if (extension.empty() || extension.size() > 8)
        return false;
    for (char c : extension)
        if (!is_ascii_alnum(c))
            return false;
    return true;
}

std::optional<std::string_view> image_mime(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    const std::string_view extension = name.substr(dot + 1);
    for (const auto& entry : mime_table)
        if (iequals(extension, entry.extension))
            return entry.mime;
    return std::nullopt;
}

bool is_kept_data_image(std::string_view value) {
    // Only a copy is trimmed and lowered for the comparison, so " DATA:Image/PNG;..." is
    // recognised while the caller's value stays as it was.
    const std::string lowered = ascii_lower(trim(value));
    for (std::string_view prefix : {"data:image/png", "data:image/gif", "data:image/jpeg", "data:image/webp"})
        if (lowered.starts_with(prefix))
            return true;
    return false;
}

std::string strip_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t run = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t drop = 0;
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F)
            drop = 1;
        else if (c == 0xC2 && i + 1 < text.size()) {
            const unsigned char next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                drop = 2;
        }
        if (drop == 0) {
            ++i;
            continue;
        }
        out.append(text.substr(run, i - run));
        i += drop;
        run = i;
    }
    out.append(text.substr(run));
    return out;
}

std::optional<std::string> DirAttachments::read(std::string_view name) const {
    // The name is checked before it is joined to the folder, since it may come from page content.
    if (!is_attachment_name(name))
        return std::nullopt;
    const std::filesystem::path path = m_folder / std::string(name);
    // O_NOFOLLOW refuses a link in the last component; O_NONBLOCK keeps a planted FIFO from hanging the
    // open. The file type and size are then checked on what was actually opened.
    const Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) > max_attachment_bytes)
        return std::nullopt;
    // One byte of room past the size seen lets the loop notice a file that grew; a file that grows
    // past the limit while we read is refused like a large one.
    std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t have = 0;
    for (;;) {
        // A full buffer means the file has outgrown the size seen at fstat. For a steady 10-byte
        // file the buffer holds 11, the first read can bring 10 and the next returns 0, so this
        // branch is not reached.
        if (have == bytes.size()) {
            if (have > max_attachment_bytes)
                return std::nullopt;
            bytes.resize(bytes.size() + 65536);
        }
        const ssize_t got = ::read(fd.get(), bytes.data() + have, bytes.size() - have);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            break;
        have += static_cast<std::size_t>(got);
    }
    // Needed besides the check in the loop, because the last enlargement can leave room beyond the
    // limit.
    if (have > max_attachment_bytes)
        return std::nullopt;
    bytes.resize(have);
    return bytes;
}

std::string picture_reference(std::size_t index) {
    std::string out = "\x01";
    out.append(std::to_string(index));
    out.push_back('\x01');
    return out;
}

std::optional<std::string> Inliner::text(const Attachments& attachments, std::string_view name) {
    auto bytes = attachments.read(name);
    if (!bytes || bytes->size() > max_text_attachment_bytes)
        return std::nullopt;
    // Decoding comes first because strip_controls relies on valid UTF-8.
    return strip_controls(utf8_lossy(*bytes));
}

Inliner::State Inliner::resolve(std::string_view name) {
    const auto mime = image_mime(name);
    if (!mime)
        return {};
    const auto bytes = m_attachments.read(name);
    if (!bytes)
        return {};
    const Digest digest = sha256(*bytes);
    // Two names with the same bytes share one state, including the outcome that the picture did
    // not fit. The MIME type is that of the name seen first.
    if (const auto it = m_by_content.find(digest); it != m_by_content.end())
        return it->second;

    const std::string head = "data:" + std::string(*mime) + ";base64,";
    // The length is worked out before encoding, so a picture that does not fit is never encoded. A
    // 300-byte PNG costs 22 for the head plus 400 for the base64 text, 422 in all.
    const std::uint64_t length = head.size() + base64_length(bytes->size());
    State state;
    if (length <= m_budget) {
        m_budget -= length;
        m_pictures.push_back(head + base64(*bytes));
        state = {Outcome::Kept, m_pictures.size() - 1};
    } else {
        // The budget stays as it is, so a smaller picture that comes later may still fit.
        state = {Outcome::OverBudget, 0};
    }
    m_by_content.emplace(digest, state);
    return state;
}

std::optional<std::string> Inliner::picture(std::string_view name) {
    // Failed lookups are remembered too, so each name is read at most once per inliner.
    auto it = m_by_name.find(std::string(name));
    if (it == m_by_name.end())
        it = m_by_name.emplace(std::string(name), resolve(name)).first;
    switch (it->second.outcome) {
    case Outcome::Kept:
        return picture_reference(it->second.index);
    case Outcome::OverBudget:
        // Counts uses rather than pictures: one picture that did not fit and is used three times
        // adds three. Unavailable pictures are not counted.
        count_omitted();
        return std::nullopt;
    case Outcome::Unavailable:
        break;
    }
    return std::nullopt;
}

bool Inliner::charge(std::uint64_t bytes) {
    // Comparing before subtracting keeps the unsigned budget from wrapping; an amount equal to the
    // budget still fits.
    if (bytes > m_budget) {
        count_omitted();
        return false;
    }
    m_budget -= bytes;
    return true;
}

void Inliner::count_omitted() {
    // The count is a 32-bit field of the record; it stops at its largest value rather than wrapping.
    if (m_omitted < std::numeric_limits<std::uint32_t>::max())
        ++m_omitted;
}

} // namespace quicklook
