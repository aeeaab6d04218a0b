/*
 * Turns the companion's small state into JSON text and back, and keeps it as one file in the
 * application data folder. Loading reads, parses and falls back to defaults, so a caller gets a
 * usable state whatever is on disk; saving makes the folder, serialises and writes the whole
 * record. No copy stays in memory, so a change is a load, an edit and a save, and two such
 * sequences must not overlap or the later save undoes the earlier one.
 */
#include "companion.h"

#include "app.h"
#include "log.h"

#include "util/files.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace companion {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr std::string_view k_target = "app_lib::companion";

using util::os_error;
using util::read_text;
using util::write_whole;

// Compares against to_string, so reading and writing share one set of names. The match is exact
// ("top" gives none), and a new edge has to be added to this list too.
std::optional<OrbEdge> edge_named(const Json& j) {
    if (!j.is_string())
        return std::nullopt;
    // get_ref throws on a value of another type, so the string test above has to come first.
    const auto& name = j.get_ref<const std::string&>();
    for (OrbEdge e : {OrbEdge::Top, OrbEdge::Left, OrbEdge::Right})
        if (name == to_string(e))
            return e;
    return std::nullopt;
}

} // namespace

std::string_view to_string(OrbEdge edge) {
    switch (edge) {
    case OrbEdge::Top:
        return "Top";
    case OrbEdge::Left:
        return "Left";
    case OrbEdge::Right:
        return "Right";
    }
    // Reached only by a value outside the enumerators; it gives the edge that OrbSpot also
    // defaults to.
    return "Right";
}

std::optional<WemiState> parse_state(std::string_view text) {
    // The JSON library would skip a byte order mark; JSON itself has none, so such a file is broken.
    if (text.starts_with("\xEF\xBB\xBF"))
        return std::nullopt;

    // A parsed object keeps one value per key, so a key given twice is caught while parsing: in the
    // record itself (depth 1) and inside its spot (depth 2).
    bool duplicate = false;
    bool in_spot = false;
    // The start of a nested object does not tell its key, so the last key seen at depth 1 is
    // remembered to know whose object is opening.
    std::string last_key;
    std::set<std::string, std::less<>> keys;
    std::set<std::string, std::less<>> spot_keys;
    const Json::parser_callback_t watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::key && depth == 1) {
            last_key = parsed.get<std::string>();
            duplicate = duplicate || !keys.insert(last_key).second;
        } else if (event == Json::parse_event_t::object_start && depth == 1) {
            // For {"spot":{"edge":"Top","edge":"Left"}} the second "edge" sets duplicate. A key
            // repeated inside an unknown nested object passes, because in_spot is false there.
            in_spot = last_key == "spot";
            spot_keys.clear();
        } else if (event == Json::parse_event_t::key && depth == 2 && in_spot) {
            duplicate = duplicate || !spot_keys.insert(parsed.get<std::string>()).second;
        }
        // False would drop the value from the result; the callback only watches.
        return true;
    };
    // With exceptions off, a syntax error comes back as a discarded value, which the next test
    // turns into none.
    const Json j = Json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
    if (j.is_discarded() || duplicate || !j.is_object())
        return std::nullopt;

    WemiState state;
    if (auto it = j.find("spot"); it != j.end()) {
        if (!it->is_object())
            return std::nullopt;
        auto edge = it->find("edge");
        auto ratio = it->find("ratio");
        // Whole numbers count as well, and the range is not checked here: place() clamps the ratio
        // when it is used.
        if (edge == it->end() || ratio == it->end() || !ratio->is_number())
            return std::nullopt;
        auto named = edge_named(*edge);
        if (!named)
            return std::nullopt;
        state.spot = {*named, ratio->get<double>()};
    }
    if (auto it = j.find("notified"); it != j.end()) {
        if (!it->is_array())
            return std::nullopt;
        for (const auto& id : *it) {
            if (!id.is_string())
                return std::nullopt;
            state.notified.push_back(id.get<std::string>());
        }
    }
    if (auto it = j.find("seeded"); it != j.end()) {
        if (!it->is_boolean())
            return std::nullopt;
        state.seeded = it->get<bool>();
    }
    // Null and a missing field both mean "not placed yet"; null is what serialise_state writes for
    // that case. The string itself is not compared with the known homes.
    if (auto it = j.find("home"); it != j.end()) {
        if (it->is_string())
            state.home = it->get<std::string>();
        else if (!it->is_null())
            return std::nullopt;
    }
    if (auto it = j.find("offer"); it != j.end()) {
        if (!it->is_boolean())
            return std::nullopt;
        state.offer = it->get<bool>();
    }
    return state;
}

util::Result<std::string> serialise_state(const WemiState& state) {
    // The ordered variant keeps the fields as they are inserted, where plain Json would sort them
    // by name.
    nlohmann::ordered_json j;
    // The ratio has to be finite: the library writes NaN and infinity as null, and parse_state
    // then refuses the whole text.
    j["spot"] = {{"edge", to_string(state.spot.edge)}, {"ratio", state.spot.ratio}};
    j["notified"] = state.notified;
    j["seeded"] = state.seeded;
    j["home"] = state.home ? nlohmann::ordered_json(*state.home) : nlohmann::ordered_json(nullptr);
    j["offer"] = state.offer;
    try {
        // Non-ASCII text stays as UTF-8 instead of being escaped, and strict handling makes
        // invalid UTF-8 throw, which becomes the error result below.
        return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
    } catch (const nlohmann::ordered_json::exception& e) {
        return util::err(e.what());
    }
}

WemiState load_state(const Paths& paths) {
    // Joined to an empty folder, the file name would be a relative path and resolve against the
    // working directory.
    if (paths.app_data.empty())
        return {};
    auto text = read_text(paths.app_data / k_state_file);
    if (!text)
        return {};
    // One bad field costs the entire record: seeded falls back to false and the list of notified
    // ids to empty.
    return parse_state(*text).value_or(WemiState{});
}

WemiState load_state(const App& app) {
    return load_state(app.paths());
}

void save_state(const Paths& paths, const WemiState& state) {
    if (paths.app_data.empty())
        return;
    // A folder that cannot be made shows up as the write's own failure below.
    std::error_code ec;
    fs::create_directories(paths.app_data, ec);
    auto text = serialise_state(state);
    if (!text.ok()) {
        tlog::warn(k_target, "couldn't serialise the orb's spot ({})", text.error());
        return;
    }
    auto written = write_whole(paths.app_data / k_state_file, *text);
    if (!written.ok())
        tlog::warn(k_target, "couldn't remember where the orb was left ({})", written.error());
}

void save_state(const App& app, const WemiState& state) {
    save_state(app.paths(), state);
}

void spend_offer(const Paths& paths) {
    WemiState state = load_state(paths);
    // An unreadable file loads with the offer closed, so this return also keeps it from being
    // overwritten with defaults.
    if (!state.offer)
        return;
    state.offer = false;
    save_state(paths, state);
}

void spend_offer(const App& app) {
    spend_offer(app.paths());
}

bool existing_install(const Paths& paths, std::string_view name) {
    if (paths.app_data.empty())
        return false;
    std::error_code ec;
    // The overload with an error code does not throw; a path that cannot be examined counts as
    // absent.
    return fs::exists(paths.app_data / name, ec);
}

bool existing_install(const App& app, std::string_view name) {
    return existing_install(app.paths(), name);
}

} // namespace companion
