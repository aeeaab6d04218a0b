// Reference pages: `refs_fetch` reads the link the student copied from the clipboard (the web view
// cannot read it without a prompt), fetches the head of that page through the calendar fetch's checks
// (ics.h: the link rule, public addresses only, pinned connections, five redirects, the link caps) and
// answers its title, site, author and date. Once the link has passed those checks it never fails: a
// page that cannot be fetched or read gives an untitled reference. `refs_copy` puts a finished
// citation on the clipboard.
#pragma once

#include "commands.h"
#include "ics.h"
#include "util/locked.h"
#include "util/result.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace refs {

inline constexpr std::string_view k_no_clipboard = "Tuvora could not read the clipboard";
inline constexpr std::string_view k_copy_first = "Copy an https:// link first, then press Paste link";
inline constexpr std::string_view k_too_many = "Too many links at once. Wait a minute and try again";
inline constexpr std::size_t k_max_tidy = 300; // characters

struct RefPage {
    std::string url; // the pasted link after normalisation, not where it redirected
    std::string title;
    std::string site;
    std::string author;
    std::string published;
    bool untitled = true;
    bool operator==(const RefPage&) const = default;
};
cmd::Json to_json(const RefPage& page);

// The clipboard's platform side, called on the main thread only.
class Clipboard {
  public:
    virtual ~Clipboard() = default;
    // Asks for the clipboard's plain text; `done` gets it, or nothing when there is none. `done` may
    // run later, from the main loop.
    virtual void read(std::function<void(std::optional<std::string>)> done) = 0;
    // Replaces the clipboard's content with `text`; answers whether the clipboard took it.
    virtual bool write(const std::string& text) = 0;
};

// Text tidied for display: character references decoded, white space runs made single spaces, trimmed,
// at most 300 characters.
std::string tidy_title(std::string_view text);
// The value of attribute `name` in a tag; `lower` is the tag lower-cased (where the search runs) and
// `tag` the same tag as received (where the value is taken from).
std::string attr(std::string_view lower, std::string_view tag, std::string_view name);
// The tidied content of the first meta tag whose name, property or itemprop is `key`.
std::string meta_content(std::string_view page, std::string_view key);
RefPage page_from_html(const ics::Url& url, std::string_view page);
RefPage untitled(const ics::Url& url);

// The page fetch's differences from the calendar's.
ics::Flavour page_flavour(const ics::Limits& limits);
// The head of a page as text, or why not.
util::Result<std::string> fetch_head(App& app, const ics::Url& url, const ics::Hooks& hooks);

class Service {
  public:
    Service(ics::Hooks hooks, std::shared_ptr<Clipboard> clipboard)
        : m_hooks(std::move(hooks)), m_clipboard(std::move(clipboard)) {}
    util::Result<RefPage> fetch(App& app);
    util::Result<void> copy(App& app, const std::string& text);
    // The clipboard's text, waited for on the blocking pool; an error only when the wait itself failed.
    util::Result<std::optional<std::string>> read_clipboard(App& app);

  private:
    ics::Hooks m_hooks;
    std::shared_ptr<Clipboard> m_clipboard;
    util::Locked<ics::Limiter> m_limiter; // its own window: calendar fetches do not count here
};

void register_commands(cmd::Table& table, std::shared_ptr<Service> service);

} // namespace refs
