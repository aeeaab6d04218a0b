// Attachments of a Quick Look output folder (the pictures, style sheets and further pages beside
// Preview.html) and the inliner that turns attachment pictures into data URLs within a byte budget,
// each distinct picture once, so that preview pages never point outside themselves.
#pragma once

#include "quicklook/digest.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quicklook {

// Each attachment file is read only up to this size.
inline constexpr std::uint64_t max_attachment_bytes = 50'331'648;
// A text attachment (style sheet, sheet page) is used only up to this size.
inline constexpr std::uint64_t max_text_attachment_bytes = 33'554'432;

// "Attachment", one or more ASCII digits, ".", then one to eight ASCII letters or digits.
bool is_attachment_name(std::string_view name);
// The MIME type of a picture by its extension (any letter case), or none when it is no picture.
std::optional<std::string_view> image_mime(std::string_view name);
// True for a value that may stay inline as a picture: a PNG, GIF, JPEG or WebP data URL. SVG and other
// data types may not, since they can carry markup or script.
bool is_kept_data_image(std::string_view value);
// Removes U+0000 to U+001F except tab, line feed and carriage return, and U+007F to U+009F.
std::string strip_controls(std::string_view text);

class Attachments {
  public:
    virtual ~Attachments() = default;
    // The bytes of one attachment, or none.
    virtual std::optional<std::string> read(std::string_view name) const = 0;
};

// Reads attachments from an output folder. Only attachment names are looked up, and only regular
// files: a symbolic link is refused rather than followed, so a crafted output cannot pull in a file
// from elsewhere.
class DirAttachments final : public Attachments {
  public:
    explicit DirAttachments(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    std::optional<std::string> read(std::string_view name) const override;

  private:
    std::filesystem::path m_folder;
};

// The per-rendering state of inlined pictures. All pages of one rendering share one inliner, so a
// picture used on several pages is stored once, counted against the budget once, and keeps its index.
class Inliner {
  public:
    Inliner(const Attachments& attachments, std::uint64_t budget)
        : m_attachments(attachments), m_budget(budget) {}
    Inliner(const Inliner&) = delete;
    Inliner& operator=(const Inliner&) = delete;

    // A text attachment decoded as UTF-8 (invalid sequences become U+FFFD) with control characters
    // stripped; none when it cannot be read or is larger than max_text_attachment_bytes. Leaves the
    // budget alone.
    static std::optional<std::string> text(const Attachments& attachments, std::string_view name);

    // The picture reference (U+0001, index, U+0001) for an attachment picture, or none when it is no
    // picture, cannot be read, or did not fit the budget (then the reference is counted as omitted).
    std::optional<std::string> picture(std::string_view name);

    // Takes `bytes` from the budget when they fit; otherwise counts one omitted reference and leaves
    // the budget as it is. Used for content held outside the picture list, such as a whole PDF.
    bool charge(std::uint64_t bytes);

    const Attachments& attachments() const { return m_attachments; }
    const std::vector<std::string>& pictures() const { return m_pictures; }
    std::vector<std::string> take_pictures() { return std::move(m_pictures); }
    std::uint64_t budget() const { return m_budget; }
    std::uint32_t omitted() const { return m_omitted; }

  private:
    enum class Outcome { Kept, OverBudget, Unavailable };
    struct State {
        Outcome outcome = Outcome::Unavailable;
        std::size_t index = 0;
    };

    State resolve(std::string_view name);
    void count_omitted();

    const Attachments& m_attachments;
    std::vector<std::string> m_pictures;
    std::unordered_map<std::string, State> m_by_name;
    std::map<Digest, State> m_by_content;
    std::uint64_t m_budget;
    std::uint32_t m_omitted = 0;
};

// The picture reference text for picture `index`.
std::string picture_reference(std::size_t index);

} // namespace quicklook
