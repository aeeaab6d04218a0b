/*
 * Decides whether a reminder may be shown and records its id so that it is not shown twice. The
 * two commands accept calls from the main window alone, unpack their arguments and hand over to
 * seed or post. Both load the state afresh, change the list of ids, trim it and save before they
 * return; post saves before it hands the notification to the desktop.
 */
#include "companion/reminders.h"

#include "app.h"
#include "companion.h"
#include "log.h"
#include "notch.h"
#include "settings.h"
#include "util/text.h"

#include <algorithm>
#include <charconv>

namespace companion {
namespace {

constexpr std::string_view k_target = "app_lib::companion";
constexpr std::string_view k_main_only = "Only Tuvora's main window can post Wemi's notifications";

// from_chars takes no plus sign, so one is removed first; "+" and "++7" still fail the digit test.
// A number too large for 32 bits, such as 4294967296, gives none instead of wrapping.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return util::is_ascii_digit(c); }))
        return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool blank(std::string_view id) {
    return util::trim(id).empty();
}

// Compares ids exactly, spaces included, though blank() trims: "a" and " a" are two reminders.
bool recorded(const WemiState& state, std::string_view id) {
    return std::find(state.notified.begin(), state.notified.end(), id) != state.notified.end();
}

// New ids go to the back, so the front holds the oldest. With 503 ids the first 3 are erased. The
// size test is needed because end minus 500 would lie before the beginning of a shorter list.
void keep_newest(WemiState& state) {
    if (state.notified.size() > k_max_notified)
        state.notified.erase(state.notified.begin(),
                             state.notified.end() - static_cast<std::ptrdiff_t>(k_max_notified));
}

} // namespace

std::optional<std::uint32_t> parse_hm(std::string_view text) {
    text = util::trim(text);
    // Splits at the first colon, so "7:05:00" leaves "05:00" as the minute and fails the digit
    // test.
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const auto hour = parse_u32(util::trim(text.substr(0, colon)));
    const auto minute = parse_u32(util::trim(text.substr(colon + 1)));
    if (!hour || !minute || *hour >= 24 || *minute >= 60)
        return std::nullopt;
    return *hour * 60 + *minute;
}

bool is_quiet(std::uint32_t now, std::string_view from_text, std::string_view to_text) {
    const auto from = parse_hm(from_text);
    const auto to = parse_hm(to_text);
    if (!from || !to || *from == *to)
        return false;
    // The span crosses midnight. From 22:00 to 7:00 is 1320 to 420: 1380 is quiet by the first
    // test, 419 by the second, and 420 is not quiet.
    if (*from > *to)
        return now >= *from || now < *to;
    return *from <= now && now < *to;
}

bool seed(App& app, const std::vector<std::string>& ids) {
    WemiState state = load_state(app);
    if (state.seeded) {
        tlog::info(k_target, "notifications already seeded, {} ids on record", state.notified.size());
        return false;
    }
    // Checks against the growing list, so an id given twice is entered once.
    for (const auto& id : ids)
        if (!blank(id) && !recorded(state, id))
            state.notified.push_back(id);
    keep_newest(state);
    // Set even when no ids came in, so that an empty first hand-over counts as done.
    state.seeded = true;
    tlog::info(k_target, "took in {} notifications that had already happened", state.notified.size());
    save_state(app, state);
    return true;
}

bool post(App& app, const std::shared_ptr<Notifier>& notifier, std::string_view id, const std::string& title,
          const std::string& body, std::uint32_t now) {
    const settings::Settings s = settings::load(app);
    WemiState state = load_state(app);
    // Nothing is recorded for a reminder held back here, so the same id can be posted again once
    // quiet hours end or notifications are turned on.
    if (s.wemi_notify != "on" || is_quiet(now, s.wemi_quiet_from, s.wemi_quiet_to) || blank(id) ||
        recorded(state, id))
        return false;
    state.notified.emplace_back(id);
    keep_newest(state);
    save_state(app, state);
    // Without a notifier only the desktop part is skipped; the id is still recorded, the nudge
    // sent and true returned.
    if (notifier) {
        // The task may run after this call has returned, so it holds its own copies of the texts
        // and a share in the notifier.
        app.spawn_blocking([notifier, title, body] {
            if (auto shown = notifier->show(title, body); !shown)
                tlog::warn(k_target, "the desktop did not show a notification ({})", shown.error());
        });
    }
    app.emit("wemi://nudge", nullptr);
    notch::said(app, title);
    tlog::info(k_target, "notified: {}", id);
    return true;
}

void register_reminders(cmd::Table& table, std::shared_ptr<Notifier> notifier) {
    using cmd::Args;
    using cmd::Mode;
    table.add("wemi_notify_seed", Mode::Sync, [](const Args& a) -> cmd::Outcome {
        if (a.caller() != "main")
            return cmd::fail(std::string(k_main_only));
        auto ids = TRY(a.req<std::vector<std::string>>("ids"));
        // A false answer means the seeding was done before; it is a normal result, not a failed
        // command.
        return cmd::ok(seed(a.app(), ids));
    });
    // The captured pointer keeps the notifier alive as long as the command itself.
    table.add("wemi_notify", Mode::Sync, [notifier](const Args& a) -> cmd::Outcome {
        if (a.caller() != "main")
            return cmd::fail(std::string(k_main_only));
        auto id = TRY(a.req<std::string>("id"));
        auto title = TRY(a.req<std::string>("title"));
        auto body = TRY(a.req<std::string>("body"));
        auto now = TRY(a.req<std::uint32_t>("now"));
        return cmd::ok(post(a.app(), notifier, id, title, body, now));
    });
}

} // namespace companion
