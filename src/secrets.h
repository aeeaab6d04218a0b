// The student's access keys in the keyring: five names under the service "Tuvora", values trimmed and
// 1 to 512 bytes, never in a file and never handed to a page. Native readers ask `get`, which keeps a
// process-wide cache of each name's value or absence until the next store or delete of that name.
#pragma once

#include "commands.h"
#include "util/locked.h"
#include "util/result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace secrets {

inline constexpr std::string_view k_service = "Tuvora";
inline constexpr std::array<std::string_view, 5> k_names = {
    "anthropic_api_key", "openai_api_key", "gemini_api_key", "xai_api_key", "canvas_token",
};
inline constexpr std::size_t k_max_value_bytes = 512;

// The two wordings of a keyring failure: the keyring cannot be reached at all (no Secret Service,
// no such collection, locked), or it answered with some other failure.
std::string unavailable(std::string_view description);
std::string failure(std::string_view description);

// The platform keyring, one item per name under the service "Tuvora". Failures are worded with
// `unavailable` or `failure`. Implementations may be called from several threads at once.
class Backend {
  public:
    virtual ~Backend() = default;
    // The item's bytes as stored, or nullopt when there is no such item.
    virtual util::Result<std::optional<std::string>> read(std::string_view name) = 0;
    // Creates the item or replaces its data.
    virtual util::Result<void> store(std::string_view name, std::string_view value) = 0;
    // Removes the item; a missing item counts as removed.
    virtual util::Result<void> erase(std::string_view name) = 0;
};

// A name from the allow-list; the only way to reach the keyring.
struct Entry {
    std::string_view name;
};
// Fails with "Unknown secret key" for anything but the five names, compared exactly.
util::Result<Entry> entry(std::string_view name);

class Keyring {
  public:
    explicit Keyring(std::unique_ptr<Backend> backend);
    // A keyring with no platform store behind it: every call fails as unavailable.
    Keyring();

    // The trimmed value, or nullopt when there is none (an item of only white space included).
    util::Result<std::optional<std::string>> get(std::string_view name);
    util::Result<void> secret_set(std::string_view name, std::string_view value);
    util::Result<void> secret_delete(std::string_view name);
    // Drops the name's cache entry, and keeps a read that is still running from recording its result.
    void forget(std::string_view name);

  private:
    struct Cache {
        // A value, or nullopt for a name known to be absent.
        std::map<std::string, std::optional<std::string>, std::less<>> entries;
        // Bumped by every store and delete of a name. A read records its result only when the count
        // has not moved since it began, so it cannot put back a value that was replaced meanwhile.
        std::map<std::string, std::uint64_t, std::less<>> changes;
    };

    std::unique_ptr<Backend> m_backend;
    util::Locked<Cache> m_cache;
};

// secret_set, secret_delete and secret_exists over `keyring`.
void register_commands(cmd::Table& table, Keyring& keyring);

} // namespace secrets
