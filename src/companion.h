// The companion's own small state, kept apart from the student's settings in "wemi.json" in the
// application data folder: where the orb was left, which reminders were already shown, whether the
// main window has seeded that list, where Wemi was first placed, and whether the offer to move Wemi
// into the notch is still open. Only native code reads or writes it; every use reads it afresh.
#pragma once

#include "paths.h"
#include "util/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class App;

namespace companion {

enum class OrbEdge : std::uint8_t { Top, Left, Right };
std::string_view to_string(OrbEdge edge); // "Top", "Left", "Right"

// Where the orb sits: the edge of the work area and the position along it, 0 at the top or left end.
struct OrbSpot {
    OrbEdge edge = OrbEdge::Right;
    double ratio = 0.72;

    bool operator==(const OrbSpot&) const = default;
};

struct WemiState {
    OrbSpot spot;
    std::vector<std::string> notified; // reminder ids, oldest first, at most 500
    bool seeded = false;
    std::optional<std::string> home; // "notch" or "orb" once placed
    bool offer = false;

    bool operator==(const WemiState&) const = default;
};

inline constexpr std::string_view k_state_file = "wemi.json";

// The file's text as a state. A missing field takes its default and unknown fields are ignored; text
// that does not parse, a field given twice, a wrong type, or a spot without both its edge and a known
// edge name make the whole text unreadable.
std::optional<WemiState> parse_state(std::string_view text);

// The file form: pretty JSON with two-space indentation, fields in declaration order, no final line
// break. Fails only when a text is not valid UTF-8.
util::Result<std::string> serialise_state(const WemiState& state);

// Never fails: anything unreadable gives the default state.
WemiState load_state(const Paths& paths);
WemiState load_state(const App& app);

// Writes the whole state through a temporary file in the same folder, so that a failed write leaves
// the previous file as it was. Failures are logged, never reported.
void save_state(const Paths& paths, const WemiState& state);
void save_state(const App& app, const WemiState& state);

// Closes the offer to move Wemi into the notch; writes only when it was open.
void spend_offer(const Paths& paths);
void spend_offer(const App& app);

// Whether anything exists under `name` in the application data folder.
bool existing_install(const Paths& paths, std::string_view name);
bool existing_install(const App& app, std::string_view name);

} // namespace companion
