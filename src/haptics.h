// Haptic feedback: the interface asks for a short tactile cue when something lands or fails. Linux has
// no system haptics, so the pattern is checked exactly as asked and then nothing is played.
#pragma once

#include "commands.h"
#include "util/result.h"

#include <string>
#include <string_view>

namespace haptics {

class Pattern {
  public:
    enum class Kind { Alignment, Level, Generic };

    // The whole text, case-sensitive and untrimmed: "alignment", "level" or "generic". Anything else
    // fails with "Unknown haptic pattern <text in debug form>. Use alignment, level or generic."
    static util::Result<Pattern> parse(std::string_view text);

    Kind kind() const { return m_kind; }
    std::string_view name() const;

  private:
    explicit Pattern(Kind kind) : m_kind(kind) {}
    Kind m_kind;
};

// The text in double quotes with quotes, backslashes, tab, CR, LF and NUL escaped, and every other
// character that is not printable written as \u{hex}.
std::string debug_quoted(std::string_view text);

// The command `haptic`.
void register_commands(cmd::Table& table);

} // namespace haptics
