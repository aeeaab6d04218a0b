// The parts of the account session that need no lock and no network: the machine identifier's form,
// the session record as it is stored, the token's account identifier, the Status answer, what a
// server answer says about the university, and reading and writing the small state files.
#pragma once

#include "account/canonical.h"
#include "commands.h"
#include "util/result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace account {

inline constexpr std::string_view k_machine_file = "machine.json";
inline constexpr std::size_t k_max_state_file = 65536; // bytes of machine.json or the session file
inline constexpr std::size_t k_max_token = 4096;       // bytes

// A lower-case version 4 UUID in text form: 8-4-4-4-12 lower-case hex digits, the third group
// beginning with "4" and the fourth with "8", "9", "a" or "b".
bool is_machine_id(std::string_view text);
// The identifier for 16 random bytes, with the version and variant bits set.
std::string machine_id_from(std::array<std::uint8_t, 16> bytes);

// The signed-in account as this computer keeps it in the session file.
struct Record {
    std::string token;
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::optional<std::string> university;
    std::optional<std::string> university_other;

    bool operator==(const Record&) const = default;

    // A stored file: an object with a string `token`; the optional fields are strings or null;
    // unknown fields are ignored. Anything else is not a record.
    static std::optional<Record> parse(std::string_view text);
    // Pretty JSON with two-space indentation, fields in declaration order, absent ones left out.
    std::string to_text() const;
};

// The string `token` of a server answer when it is 1 to 4096 bytes long.
std::optional<std::string> token_from(std::string_view answer);

// The account identifier that a session token carries. The maker's server issues tokens of the form
// "<account id>.<secret>"; the identifier is the part before the first "." and begins "u_". A token
// of any other form carries none.
std::optional<std::string> account_id_of(std::string_view token);

// The answer of the account commands that touch the session: machine, name, email, university and
// university_other, always all present, null when absent. Without a record only `machine` is set.
cmd::Json status_json(std::string_view machine, const Record* record);

// What a server answer says about the account's university.
struct UniversityWord {
    enum class Kind { Nothing, NoUniversity, Named };
    Kind kind = Kind::Nothing;
    University university; // when Named
};
// Named: a string `university` that is a registry id, with, for "other", a string `universityOther`
// that passes its canonical form (else no typed name). NoUniversity: `university` is null. Nothing:
// anything else.
UniversityWord university_in(std::string_view answer);

// The answer's string field `key`, when the answer is a JSON object and the field passes `canon`.
std::optional<std::string> checked_field(std::string_view answer, std::string_view key,
                                         std::optional<std::string> (*canon)(std::string_view));

} // namespace account
