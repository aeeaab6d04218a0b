/*
 * Turns a link on the clipboard into the title, site, author and date of the page behind it, and
 * writes text back to the clipboard. Service::fetch reads the clipboard on the main thread, checks
 * the link and the rate limit, downloads the page and scans its HTML by plain text search, without
 * building a document tree. The scan finds tags in a lower-cased copy and cuts values from the
 * original at the same byte offsets, so lower-casing must keep the length unchanged. Both commands
 * share one Service, and with it one clipboard and one rate limit.
 */
#include "refs.h"

#include "log.h"
#include "util/text.h"

#include <fmt/format.h>

#include <condition_variable>
#include <mutex>

namespace refs {
namespace {

constexpr std::string_view k_target = "app_lib::refs";
// The hop loop's answer when the page's time is up; never shown, it only picks the log line.
constexpr std::string_view k_timed_out = "timed out";

// The white space HTML allows between attributes; vertical tab is not part of it.
bool tag_space(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// A character reference's body (between "&" and ";") as its text, or nothing when it is not one.
std::optional<std::string> reference(std::string_view name) {
    // Names match by exact case, so "&LT;" stays as written.
    if (name == "lt")
        return "<";
    if (name == "gt")
        return ">";
    if (name == "amp")
        return "&";
    if (name == "quot")
        return "\"";
    if (name == "apos")
        return "'";
    if (name == "nbsp")
        return " ";
    if (!name.starts_with('#'))
        return std::nullopt;
    name.remove_prefix(1);
    int base = 10;
    if (name.starts_with('x') || name.starts_with('X')) {
        base = 16;
        name.remove_prefix(1);
    }
    // One leading plus sign is accepted, so "#+65" reads like "#65". A body with no digits left,
    // such as "#x", is refused below.
    if (name.starts_with('+'))
        name.remove_prefix(1);
    if (name.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : name) {
        int digit;
        if (util::is_ascii_digit(c))
            digit = c - '0';
        else if (base == 16 && util::is_hex_digit(c))
            digit = util::ascii_lower(c) - 'a' + 10;
        else
            return std::nullopt;
        // The limit is tested after every digit, so a long run of digits is refused before the
        // value can wrap. "#x41" goes 4, then 4 * 16 + 1 = 65, which is "A".
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > 0x10FFFF)
            return std::nullopt;
    }
    // Surrogates are not characters and have no valid UTF-8 form.
    if (value >= 0xD800 && value <= 0xDFFF)
        return std::nullopt;
    std::string out;
    util::append_utf8(out, static_cast<char32_t>(value));
    return out;
}

// Makes a single pass and does not scan decoded text again, so "&amp;lt;" becomes "&lt;" and not
// "<". An ampersand that starts no known reference is copied as it stands.
std::string decode_references(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '&') {
            // Looks at most 12 bytes ahead, so a stray ampersand does not trigger a search through
            // the rest of the text. For "&amp;" semi is 3, and the step of semi + 2 passes all
            // five bytes.
            const auto semi = text.substr(i + 1, 12).find(';');
            if (semi != std::string_view::npos) {
                if (auto decoded = reference(text.substr(i + 1, semi))) {
                    out += *decoded;
                    i += semi + 2;
                    continue;
                }
            }
        }
        out += text[i++];
    }
    return out;
}

std::string host_site(const ics::Url& url) {
    std::string_view host = url.host;
    while (util::ascii_lower(host.substr(0, 4)) == "www.")
        host.remove_prefix(4);
    return std::string(host);
}

} // namespace

// The keys are what the caller of refs_fetch receives; fields without a value are sent as empty
// strings.
cmd::Json to_json(const RefPage& page) {
    cmd::Json j = cmd::Json::object();
    j["url"] = page.url;
    j["title"] = page.title;
    j["site"] = page.site;
    j["author"] = page.author;
    j["published"] = page.published;
    j["untitled"] = page.untitled;
    return j;
}

std::string tidy_title(std::string_view text) {
    // Decoding comes first, so white space written as a reference, such as "&#32;", is collapsed
    // with the rest.
    const std::string decoded = decode_references(text);
    std::string out;
    std::size_t i = 0;
    bool pending_space = false;
    while (i < decoded.size()) {
        if (const auto space = util::space_length_at(decoded, i); space != 0) {
            // A space is only remembered here and written before the next visible character. That
            // drops leading and trailing space: "  A \n B " becomes "A B".
            pending_space = !out.empty();
            i += space;
            continue;
        }
        if (pending_space)
            out += ' ';
        pending_space = false;
        out += decoded[i++];
    }
    const std::string_view first = util::first_chars(out, k_max_tidy);
    // The cut can fall just after a space, so the end is trimmed again.
    if (first.size() < out.size())
        return std::string(util::trim_end(first));
    return out;
}

// A missing attribute and an empty value both give an empty string. The equals sign must follow
// the name directly.
std::string attr(std::string_view lower, std::string_view tag, std::string_view name) {
    const std::string needle = std::string(name) + "=";
    for (std::size_t at = lower.find(needle); at != std::string_view::npos; at = lower.find(needle, at + 1)) {
        // Skips a name that is only the tail of a longer one, as "name=" is in "itemname=".
        if (at != 0 && !tag_space(lower[at - 1]))
            continue;
        std::size_t start = at + needle.size();
        std::size_t end;
        if (start < tag.size() && (tag[start] == '"' || tag[start] == '\'')) {
            const char quote = tag[start++];
            end = tag.find(quote, start);
        } else {
            end = start;
            while (end < tag.size() && !tag_space(tag[end]))
                ++end;
        }
        // A quoted value with no closing quote runs to the end of the tag.
        if (end == std::string_view::npos || end > tag.size())
            end = tag.size();
        return std::string(tag.substr(start, end - start));
    }
    return {};
}

// Returns an empty string when no tag matches, which callers use to move on to their next choice.
std::string meta_content(std::string_view page, std::string_view key) {
    const std::string lower = util::ascii_lower(page);
    for (std::size_t at = lower.find("<meta"); at != std::string::npos; at = lower.find("<meta", at + 1)) {
        std::size_t end = lower.find('>', at);
        if (end == std::string::npos)
            end = lower.size();
        const std::string_view low_tag = std::string_view(lower).substr(at, end - at);
        const std::string_view tag = page.substr(at, end - at);
        // The first of the three attributes that has a value is the one compared: a tag with both
        // a name and a property is known by its name alone.
        std::string named = attr(low_tag, tag, "name");
        if (named.empty())
            named = attr(low_tag, tag, "property");
        if (named.empty())
            named = attr(low_tag, tag, "itemprop");
        if (!util::iequals(named, key))
            continue;
        const std::string content = attr(low_tag, tag, "content");
        // An empty content does not end the search, as a later tag with the same key may hold a
        // value.
        if (content.empty())
            continue;
        return tidy_title(content);
    }
    return {};
}

// Fills each field from its preferred source and falls back to the next one while the field is
// empty. The date is kept as the page's own tidied text and is not parsed.
RefPage page_from_html(const ics::Url& url, std::string_view page) {
    RefPage out;
    out.url = url.text;
    const std::string lower = util::ascii_lower(page);
    for (std::size_t at = lower.find("<title"); at != std::string::npos;) {
        const std::size_t close = lower.find('>', at);
        if (close == std::string::npos)
            break;
        const std::size_t after = at + 6;
        // "<title" is 6 bytes long, and the byte after it must end the tag name, so "<titlebar>"
        // is passed over. The first real title tag ends the loop, even when it has no closing tag.
        if (after < lower.size() && (lower[after] == '>' || lower[after] == '/' || tag_space(lower[after]))) {
            const std::size_t end = lower.find("</title", close + 1);
            // In "<title>Hi</title>" close is 6 and end is 9, so two bytes are taken from offset
            // 7.
            if (end != std::string::npos)
                out.title = tidy_title(page.substr(close + 1, end - close - 1));
            break;
        }
        at = lower.find("<title", close + 1);
    }
    if (out.title.empty())
        out.title = meta_content(page, "og:title");
    out.site = meta_content(page, "og:site_name");
    if (out.site.empty())
        out.site = host_site(url);
    out.author = meta_content(page, "author");
    if (out.author.empty())
        out.author = meta_content(page, "citation_author");
    // In order of preference; the first key with a value wins.
    for (std::string_view key : {"article:published_time", "citation_publication_date", "date", "dc.date"}) {
        out.published = meta_content(page, key);
        if (!out.published.empty())
            break;
    }
    out.untitled = out.title.empty();
    return out;
}

RefPage untitled(const ics::Url& url) {
    RefPage out;
    out.url = url.text;
    out.site = host_site(url);
    out.untitled = true;
    return out;
}

ics::Flavour page_flavour(const ics::Limits& limits) {
    ics::Flavour f;
    f.log_word = "page";
    f.accept = "text/html, application/xhtml+xml;q=0.9, */*;q=0.1";
    f.max_body = limits.max_page;
    f.cut_long_body = true;
    f.bad_redirect = "That link redirects somewhere Tuvora will not follow";
    f.status_fmt = "That page answered {}";
    f.reach_fmt = "Couldn't reach that page ({})";
    f.too_big = "That page is too big to read a title from";
    // fetch compares the error with this same constant to recognise a timeout, so the two must
    // stay equal.
    f.too_slow = k_timed_out;
    return f;
}

util::Result<std::string> fetch_head(App& app, const ics::Url& url, const ics::Hooks& hooks) {
    // Fixed once before the first request, so the time allowed covers all redirects together
    // instead of starting again at each.
    const ics::Instant deadline = ics::Clock::now() + hooks.limits.page_total;
    auto fetched = TRY(ics::fetch_hops(app, url, hooks, page_flavour(hooks.limits), deadline));
    return util::utf8_lossy(fetched.body);
}

// Main-thread work waited for on the blocking pool, at most `wait`: nothing when the answer is late.
template <typename T>
std::optional<std::optional<T>> main_thread_answer(App& app, std::chrono::milliseconds wait,
                                                   std::function<void(std::function<void(T)>)> work) {
    // The outer optional is empty when the wait itself failed, the inner one when no answer came
    // in time.
    return wait_blocking(app, [&app, wait, work = std::move(work)] {
        struct Slot {
            std::mutex mutex;
            std::condition_variable cv;
            std::optional<T> answer;
        };
        // Shared with the posted callbacks, so an answer that arrives after the waiter has left
        // still writes to live memory.
        auto slot = std::make_shared<Slot>();
        app.post_main([slot, work] {
            work([slot](T value) {
                std::lock_guard lock(slot->mutex);
                slot->answer = std::move(value);
                slot->cv.notify_all();
            });
        });
        std::unique_lock lock(slot->mutex);
        // The predicate is tested before sleeping, so an answer that came before the wait began is
        // not missed, and a spurious wake-up does not end the wait.
        slot->cv.wait_for(lock, wait, [&] { return slot->answer.has_value(); });
        return slot->answer;
    });
}

util::Result<std::optional<std::string>> Service::read_clipboard(App& app) {
    if (!m_clipboard)
        return util::err(std::string(k_no_clipboard));
    // The posted work holds its own reference, as it may run after this call has returned.
    auto clipboard = m_clipboard;
    using Text = std::optional<std::string>;
    auto got =
        main_thread_answer<Text>(app, m_hooks.limits.clipboard_wait,
                                 [clipboard](std::function<void(Text)> done) { clipboard->read(done); });
    if (!got)
        return util::err(std::string(k_no_clipboard));
    // A late answer reads as no text.
    return got->value_or(std::nullopt);
}

// The checks run before the limiter, so an empty clipboard or a refused link does not use up one
// of the allowed fetches. From the limiter onwards a failure is logged and answered with an
// untitled page.
util::Result<RefPage> Service::fetch(App& app) {
    auto text = TRY(read_clipboard(app));
    if (!text)
        return util::err(std::string(k_copy_first));
    const ics::Url url = TRY(ics::normalise_url(*text));
    TRY_VOID(ics::check_caps(url));
    if (!m_limiter.with([&](ics::Limiter& l) { return l.take_fetch(m_hooks.now()); }).ok())
        return util::err(std::string(k_too_many));

    const std::string host = ics::feed_host(url);
    tlog::info(k_target, "reading a title from {}", host);
    auto page = fetch_head(app, url, m_hooks);
    if (page)
        return page_from_html(url, *page);
    if (page.error() == k_timed_out)
        tlog::warn(k_target, "timed out reading a title from {}", host);
    else
        tlog::warn(k_target, "no title from {}: {}", host, page.error());
    return untitled(url);
}

util::Result<void> Service::copy(App& app, const std::string& text) {
    if (!m_clipboard)
        return util::err(std::string(k_no_clipboard));
    auto clipboard = m_clipboard;
    auto got = main_thread_answer<bool>(
        app, m_hooks.limits.clipboard_wait,
        [clipboard, text](std::function<void(bool)> done) { done(clipboard->write(text)); });
    // Covers a failed wait, a late answer and a refused write, in that order. Unlike a late read,
    // a late write is an error, although the posted work is not cancelled and may still run.
    if (!got || !*got || !**got)
        return util::err(std::string(k_no_clipboard));
    return {};
}

// Each handler holds the service by shared pointer, which keeps it alive as long as the handler is
// registered.
void register_commands(cmd::Table& table, std::shared_ptr<Service> service) {
    table.add("refs_fetch", cmd::Mode::Async, [service](const cmd::Args& a) -> cmd::Outcome {
        auto page = TRY(service->fetch(a.app()));
        return cmd::ok(to_json(page));
    });
    table.add("refs_copy", cmd::Mode::Async, [service](const cmd::Args& a) -> cmd::Outcome {
        auto text = TRY(a.req<std::string>("text"));
        TRY_VOID(service->copy(a.app(), text));
        return cmd::ok();
    });
}

} // namespace refs
