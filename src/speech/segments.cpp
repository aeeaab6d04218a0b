/*
 * Turns a recogniser's growing transcript into segments with stable ids, and holds the small rules
 * the live session relies on. Each partial transcript replaces the tracker's held text. A
 * transcript that starts afresh closes the current segment and opens the next number, and finish
 * closes the last one, after which the tracker returns nothing more. Callers pass the time in, so
 * the tracker and the budget have no clock of their own.
 */
#include "speech/segments.h"

#include "util/text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <chrono>

namespace speech {

std::uint64_t now_ms() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

nlohmann::ordered_json segment_event(const Segment& s) {
    nlohmann::ordered_json j;
    j["kind"] = "segment";
    j["id"] = s.id;
    j["text"] = s.text;
    j["final"] = s.final;
    j["startedAt"] = s.started_at;
    if (s.ended_at)
        j["endedAt"] = *s.ended_at;
    return j;
}

namespace {

// The text's Unicode scalar values, lower-cased one by one, and how many there were.
std::pair<std::string, std::size_t> lower(std::string_view text) {
    std::string out;
    std::size_t count = 0;
    std::int32_t i = 0;
    const auto n = static_cast<std::int32_t>(text.size());
    while (i < n) {
        UChar32 c = 0;
        // U8_NEXT moves i forward itself and gives a negative value for ill-formed bytes, which
        // count as one character and become U+FFFD.
        U8_NEXT(text.data(), i, n, c);
        ++count;
        util::append_utf8(out, static_cast<char32_t>(c < 0 ? 0xFFFD : u_tolower(c)));
    }
    return {std::move(out), count};
}

} // namespace

bool is_reset(std::string_view previous, std::string_view next) {
    auto [prev_lower, prev_count] = lower(previous);
    if (prev_count < 24)
        return false;
    auto [next_lower, next_count] = lower(next);
    // With 30 characters before, 14 now can be a reset (28 < 30) but 15 cannot (30 >= 30). An
    // empty text gets past this test, but it is a prefix of everything and so is no reset.
    if (next_count * 2 >= prev_count)
        return false;
    return !prev_lower.starts_with(next_lower);
}

std::string Tracker::id() const { return std::to_string(m_session) + "-" + std::to_string(m_task) + "-" + std::to_string(m_segment); }

void Tracker::reset_if_started_afresh(const std::string& next, std::uint64_t now, std::vector<Segment>& out) {
    if (!is_reset(m_text, next))
        return;
    // The old segment ends when its text was last heard, not now. Its id must be built before the
    // number goes up.
    out.push_back({id(), std::exchange(m_text, {}), true, m_started_at, m_last_heard});
    ++m_segment;
    m_pending = false;
    m_started_at = now;
}

std::vector<Segment> Tracker::partial(std::string_view transcript, std::uint64_t now) {
    std::vector<Segment> out;
    if (m_finished)
        return out;
    const std::string t(util::trim(transcript));
    reset_if_started_afresh(t, now, out);
    // Empty or unchanged text makes no event. After a reset the held text is empty, so the new
    // text passes and the caller gets two segments: the old one final, the new one partial.
    if (t.empty() || t == m_text)
        return out;
    if (m_text.empty() && !m_pending)
        m_started_at = now;
    m_text = t;
    m_last_heard = now;
    m_pending = true;
    out.push_back({id(), m_text, false, m_started_at, std::nullopt});
    return out;
}

std::vector<Segment> Tracker::finish(std::optional<std::string_view> transcript, std::uint64_t now) {
    std::vector<Segment> out;
    if (m_finished)
        return out;
    m_finished = true;
    // Without a transcript, the text already held becomes the final one.
    if (transcript) {
        const std::string t(util::trim(*transcript));
        if (!t.empty()) {
            reset_if_started_afresh(t, now, out);
            if (!m_pending && m_text.empty())
                m_started_at = std::min(m_started_at, now);
            m_text = t;
            m_last_heard = now;
        }
    }
    // The end is never earlier than the start, even if the wall clock was set back in between.
    if (!m_text.empty() || m_pending)
        out.push_back({id(), std::exchange(m_text, {}), true, m_started_at, std::max(m_started_at, m_last_heard)});
    return out;
}

bool Budget::allow(std::uint64_t now) {
    // The first comparison keeps the unsigned subtraction from wrapping when the clock has gone
    // back. After restarts at 1, 2, 3, 4 and 5 s, one at 21 s is refused, since exactly 20,000 ms
    // is still inside the window, and one at 21.001 s is allowed. Refusals are not recorded.
    while (!m_times.empty() && now > m_times.front() && now - m_times.front() > 20'000)
        m_times.pop_front();
    if (m_times.size() >= 5)
        return false;
    m_times.push_back(now);
    return true;
}

namespace {
bool lower_letters(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}
bool upper_letters(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}
bool locale_shaped(std::string_view s) {
    const auto dash = s.find('-');
    const auto language = s.substr(0, dash);
    if (language.size() < 2 || language.size() > 3 || !lower_letters(language))
        return false;
    if (dash == std::string_view::npos)
        return true;
    // Everything after the first dash must be two capitals, so zh-Hans-CN is rejected.
    const auto region = s.substr(dash + 1);
    return region.size() == 2 && upper_letters(region);
}
} // namespace

std::vector<std::string> candidate_locales(const std::optional<std::string>& preferred) {
    std::vector<std::string> out;
    if (preferred && locale_shaped(*preferred))
        out.push_back(*preferred);
    for (const char* fallback : {"en-AU", "en-US"})
        if (std::find(out.begin(), out.end(), fallback) == out.end())
            out.emplace_back(fallback);
    return out;
}

} // namespace speech
