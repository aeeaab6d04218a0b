/*
 * Opens a vault file in its default application or shows it in the file manager. The vault_reveal
 * command passes a relative path through confine_rel, which ties it to the vault root and, for
 * opening, to a list of file kinds. Opening runs "gio open" as a child process. Revealing asks the
 * desktop's file manager over D-Bus and falls back to opening the parent folder when none is
 * running. Failures come back as messages, which the command logs and returns.
 */
#include "reveal.h"

#include "app.h"
#include "log.h"
#include "office.h"
#include "settings.h"
#include "util/process.h"

#include <fmt/format.h>
#include <gio/gio.h>

#include <algorithm>
#include <array>

namespace fs = std::filesystem;

namespace reveal {

namespace {

constexpr std::string_view k_target = "app_lib::reveal";
// Written in lower case without the dot, because openable compares exactly. The array size has to
// change with the entries.
constexpr std::array<std::string_view, 16> k_openable = {"pdf", "doc",  "docx", "ppt", "pptx", "xls",
                                                         "xlsx", "csv", "md",   "txt", "png",  "jpg",
                                                         "jpeg", "key", "pages", "numbers"};

// What `gio open` needs of our session to reach the same desktop and find the same apps.
std::vector<std::string> session_env() {
    return util::inherited_env({"PATH", "HOME", "USER", "LANG", "LC_ALL", "LC_CTYPE", "DISPLAY", "WAYLAND_DISPLAY",
                                "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "XDG_DATA_HOME",
                                "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_CACHE_HOME",
                                "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "DESKTOP_SESSION"});
}

// A file without an extension does not count as openable.
bool openable(const fs::path& path) {
    const auto ext = office::lower_extension(path);
    return ext && std::find(k_openable.begin(), k_openable.end(), *ext) != k_openable.end();
}

struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct ObjectUnref {
    void operator()(gpointer o) const { g_object_unref(o); }
};

} // namespace

std::string_view action_debug(Action action) { return action == Action::Open ? "Open" : "Reveal"; }

std::optional<Action> parse_action(std::string_view text) {
    if (text == "open")
        return Action::Open;
    if (text == "reveal")
        return Action::Reveal;
    return std::nullopt;
}

// The path is joined to the first root but confined against all of them. The kind is tested before
// confine_existing_file is called, so an unlisted extension gets its own message even if no such
// file exists.
util::Result<fs::path> confine_rel(const std::string& rel, bool check_kind, std::span<const fs::path> roots) {
    if (roots.empty())
        return util::err(std::string(office::k_outside));
    const fs::path joined = TRY(office::join_rel(roots.front(), rel));
    if (check_kind && !openable(joined))
        return util::err(std::string(k_not_openable));
    return office::confine_existing_file(joined, roots);
}

// The "--" ends option parsing, so a path that begins with a dash is still taken as a path.
std::vector<std::string> open_args(const fs::path& path) { return {"open", "--", path.string()}; }

util::Result<void> run_checked(const std::string& program, const std::vector<std::string>& args,
                               std::chrono::milliseconds deadline) {
    util::ProcessSpec spec;
    spec.argv.push_back(program);
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.env = session_env();
    spec.deadline = deadline;
    spec.capture_output = false;
    spec.kill_group = false;
    auto ran = util::run_process(spec);
    if (!ran.ok())
        return util::err(fmt::format("{} ({})", k_no_app, ran.error()));
    // Tested before the exit status, so that a timeout is reported as no answer and not as a
    // missing application.
    if (ran.value().end == util::ProcessResult::End::TimedOut)
        return util::err(std::string(k_no_answer));
    if (!ran.value().succeeded())
        return util::err(std::string(k_no_app));
    return {};
}

// NoFileManager tells the caller to fall back, while an error means a file manager was there but
// the request failed. The deadline applies to each of the two bus calls separately, so with 5
// seconds they can take up to 10 together.
util::Result<ShowOutcome> show_in_file_manager(const fs::path& file, std::chrono::milliseconds deadline) {
    GError* raw = nullptr;
    std::unique_ptr<GDBusConnection, ObjectUnref> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    std::unique_ptr<GError, GErrorFree> error(raw);
    if (!bus)
        return ShowOutcome::NoFileManager;
    const int ms = static_cast<int>(deadline.count());
    // GLib expects the error pointer to be null before each call. The earlier error already
    // belongs to the unique_ptr, and reset frees it when the next one is stored.
    raw = nullptr;
    GVariant* owned = g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", "org.freedesktop.FileManager1"),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, ms, nullptr, &raw);
    error.reset(raw);
    // Stays false when the query itself fails, so that case also leads to the fallback.
    gboolean has_owner = FALSE;
    if (owned) {
        g_variant_get(owned, "(b)", &has_owner);
        g_variant_unref(owned);
    }
    if (!has_owner)
        return ShowOutcome::NoFileManager;

    const std::string uri = office::file_uri(file);
    // The "^as" format reads strings up to a null pointer, so the array must end with one.
    const char* uris[] = {uri.c_str(), nullptr};
    raw = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, ms, nullptr, &raw);
    error.reset(raw);
    if (reply) {
        g_variant_unref(reply);
        return ShowOutcome::Shown;
    }
    // A timeout can be reported by the local GIO call or as a D-Bus error, each with its own error
    // domain, so both are tested.
    if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
        return util::err(std::string(k_no_answer));
    if (error && g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT))
        return util::err(std::string(k_no_answer));
    return util::err(fmt::format("{} ({})", k_no_app, error ? error->message : "no answer"));
}

util::Result<void> reveal_or_open(const std::string& rel, const std::string& action_text,
                                  const std::optional<std::string>& vault) {
    const auto action = parse_action(action_text);
    if (!action)
        return util::err(std::string(k_bad_action));
    if (!vault)
        return util::err(std::string(office::k_outside));
    const std::vector<fs::path> roots{fs::path(*vault)};
    // Only opening is limited to the listed kinds; any existing file that passes confinement can
    // be revealed.
    const fs::path file = TRY(confine_rel(rel, *action == Action::Open, roots));
    if (*action == Action::Open)
        return run_checked("gio", open_args(file), k_deadline);
    // An error from the file manager is returned here without trying the fallback, so a timeout
    // does not also open the folder.
    if (TRY(show_in_file_manager(file, k_deadline)) == ShowOutcome::Shown)
        return {};
    return run_checked("gio", open_args(file.parent_path()), k_deadline);
}

void register_commands(cmd::Table& table) {
    table.add("vault_reveal", cmd::Mode::Blocking, [](const cmd::Args& a) -> cmd::Outcome {
        auto rel = TRY(a.req<std::string>("rel"));
        auto action = TRY(a.req<std::string>("action"));
        const auto vault = settings::vault_root(a.app());
        const auto parsed = parse_action(action);
        // Used for the log alone: a known action is logged under its fixed name, an unknown one as
        // received. reveal_or_open parses the text again and refuses what it does not know.
        const std::string_view debug = parsed ? action_debug(*parsed) : std::string_view(action);
        util::Result<void> done = util::err(std::string(k_no_app));
        // Turns an exception thrown below into an ordinary failure, so it is logged and answered
        // like the others.
        try {
            done = reveal_or_open(rel, action, vault);
        } catch (const std::exception& e) {
            done = util::err(fmt::format("{} ({})", k_no_app, e.what()));
        }
        if (!done.ok()) {
            tlog::info(k_target, "vault_reveal: {} failed: {}", debug, done.error());
            return cmd::fail(done.error());
        }
        tlog::info(k_target, "vault_reveal: {} done", debug);
        return cmd::ok();
    });
}

} // namespace reveal
