// The portable pieces of live recognition: the tracker that cuts one recognition task's growing
// transcript into numbered partial and final segments, the detection of a transcript started afresh,
// the budget that stops a failing recogniser from restarting without end, the locales to try and the
// clock. Nothing here touches audio or a recogniser.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace speech {

// Wall-clock milliseconds since the Unix epoch; 0 before the epoch.
std::uint64_t now_ms();

struct Segment {
    std::string id; // session-task-segment
    std::string text;
    bool final = false;
    std::uint64_t started_at = 0;
    std::optional<std::uint64_t> ended_at; // final segments only
    bool operator==(const Segment&) const = default;
};

// The "segment" event: kind, id, text, final, startedAt, then endedAt on a final one.
nlohmann::ordered_json segment_event(const Segment& s);

class Tracker {
  public:
    Tracker(std::uint64_t session, std::uint32_t task, std::uint64_t now)
        : m_session(session), m_task(task), m_started_at(now), m_last_heard(now) {}

    std::vector<Segment> partial(std::string_view transcript, std::uint64_t now);
    std::vector<Segment> finish(std::optional<std::string_view> transcript, std::uint64_t now);

    // Some text is held (the task has something to finalise).
    bool has_text() const { return !m_text.empty(); }
    std::uint64_t last_heard() const { return m_last_heard; }

  private:
    std::string id() const;
    void reset_if_started_afresh(const std::string& next, std::uint64_t now, std::vector<Segment>& out);

    std::string m_text;
    std::uint64_t m_session;
    std::uint32_t m_task;
    std::uint32_t m_segment = 0;
    std::uint64_t m_started_at;
    std::uint64_t m_last_heard;
    bool m_pending = false;
    bool m_finished = false;
};

// The recogniser started its transcript afresh: `previous` held 24 characters or more, `next` has
// fewer than half as many and does not begin it (ignoring letter case).
bool is_reset(std::string_view previous, std::string_view next);

// At most five restarts in any 20 seconds.
class Budget {
  public:
    bool allow(std::uint64_t now);

  private:
    std::deque<std::uint64_t> m_times;
};

// `preferred` when it has a locale's shape (en, fil, en-GB), then "en-AU", then "en-US".
std::vector<std::string> candidate_locales(const std::optional<std::string>& preferred);

} // namespace speech
