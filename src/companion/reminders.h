// Reminders from the main window become desktop notifications: only when notifications are on, never
// inside the student's quiet hours, and each reminder id once, across restarts, because the ids shown
// are kept in the companion's state file. The first time notifications start, the main window hands
// over the reminders already due ("seeding"), so old ones do not arrive all at once.
#pragma once

#include "commands.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class App;

namespace companion {

// The desktop's notification service, behind an interface that tests replace.
class Notifier {
  public:
    virtual ~Notifier() = default;
    // Shows one notification; the title is plain text. May block while the service answers.
    virtual util::Result<void> show(const std::string& title, const std::string& body) = 0;
};

// At most this many ids are remembered; the oldest go first.
inline constexpr std::size_t k_max_notified = 500;

// "7:05", " 07 : 05 ", "+7:5" → 425; none for anything that is not hours below 24 and minutes below 60.
std::optional<std::uint32_t> parse_hm(std::string_view text);

// Whether `now` (minutes since local midnight) falls in the quiet hours from `from` to `to` (settings
// texts). Unparsable or equal times mean no quiet hours; the start minute is quiet, the end one is not.
bool is_quiet(std::uint32_t now, std::string_view from, std::string_view to);

// Takes in the ids of reminders that were already due; false when that happened before.
bool seed(App& app, const std::vector<std::string>& ids);

// Shows a reminder unless it is held back; true when a notification was asked for. The id is recorded
// first, and the notification is shown on the blocking pool, so neither a failing nor a hung service
// repeats a reminder or holds up the caller.
bool post(App& app, const std::shared_ptr<Notifier>& notifier, std::string_view id, const std::string& title,
          const std::string& body, std::uint32_t now);

// wemi_notify_seed and wemi_notify. Both run on the thread that delivers synchronous calls, so every
// read-change-write of the state file happens on that one thread.
void register_reminders(cmd::Table& table, std::shared_ptr<Notifier> notifier);

} // namespace companion
