/*
 * Reads, stores and deletes named secrets through a replaceable backend, with an in-memory cache
 * in front. A read tries the cache, asks the backend on a miss, and records the answer only if the
 * name's change count has not moved. Store and delete go to the backend first, then drop the entry
 * and raise the count. Cache and counts share one lock. The commands set, delete or test a secret
 * without giving its value back.
 */
#include "secrets.h"

#include "util/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>

namespace secrets {
namespace {



// Stands in until start-up installs the platform keyring, so that an early caller gets an honest
// failure rather than a crash or a silent absence.
class Missing final : public Backend {
  public:
    util::Result<std::optional<std::string>> read(std::string_view) override { return refuse(); }
    util::Result<void> store(std::string_view, std::string_view) override { return refuse(); }
    util::Result<void> erase(std::string_view) override { return refuse(); }

  private:
    static util::Error refuse() { return util::err(unavailable("no keyring has been set up")); }
};

} // namespace

std::string unavailable(std::string_view description) {
    return fmt::format("Couldn't access platform secure storage: {}", description);
}

std::string failure(std::string_view description) {
    return fmt::format("Platform secure storage failure: {}", description);
}

// The Entry views the matching text in k_names, not the caller's string, so it stays valid after
// the argument is gone.
util::Result<Entry> entry(std::string_view name) {
    auto it = std::find(k_names.begin(), k_names.end(), name);
    if (it == k_names.end())
        return util::err("Unknown secret key");
    return Entry{*it};
}

Keyring::Keyring(std::unique_ptr<Backend> backend) : m_backend(std::move(backend)) {}

Keyring::Keyring() : Keyring(std::make_unique<Missing>()) {}

util::Result<std::optional<std::string>> Keyring::get(std::string_view name) {
    const Entry e = TRY(entry(name));
    struct Seen {
        bool cached = false;
        std::optional<std::string> value;
        std::uint64_t changes = 0;
    };
    // Copies the cache state out under the lock. A cached nullopt is a hit for a name known to be
    // absent, so the cached flag is kept apart from the value; on a miss, a name with no count yet
    // reads as 0.
    Seen seen = m_cache.with([&](Cache& c) {
        Seen s;
        if (auto it = c.entries.find(e.name); it != c.entries.end()) {
            s.cached = true;
            s.value = it->second;
        } else if (auto ch = c.changes.find(e.name); ch != c.changes.end()) {
            s.changes = ch->second;
        }
        return s;
    });
    if (seen.cached)
        return seen.value;

    // The keyring is asked outside the lock, so a slow answer for one name holds up no other name.
    auto data = TRY(m_backend->read(e.name));
    std::optional<std::string> value;
    if (data) {
        if (!util::is_valid_utf8(*data))
            return util::err("Data is not UTF-8 encoded");
        std::string_view trimmed = util::trim(*data);
        if (!trimmed.empty())
            value = std::string(trimmed);
    }
    m_cache.with([&](Cache& c) {
        auto ch = c.changes.find(e.name);
        const std::uint64_t now = ch == c.changes.end() ? 0 : ch->second;
        // If a read starts at count 0 and a secret_set finishes meanwhile, the count is now 1:
        // this caller still gets what it read, but the cache does not keep it.
        if (now == seen.changes)
            c.entries.insert_or_assign(std::string(e.name), value);
    });
    return value;
}

util::Result<void> Keyring::secret_set(std::string_view name, std::string_view value) {
    // The value is judged before the name, so an empty value reads as empty whatever the name.
    std::string_view trimmed = util::trim(value);
    if (trimmed.empty())
        return util::err("Secret value must not be empty");
    // The limit counts bytes after trimming, not characters: 512 pass, 513 do not.
    if (trimmed.size() > k_max_value_bytes)
        return util::err(fmt::format("Secret value is too long (max {} bytes)", k_max_value_bytes));
    const Entry e = TRY(entry(name));
    TRY_VOID(m_backend->store(e.name, trimmed));
    // Must follow the store: forgetting first would let a read begin in between, fetch the old
    // value and cache it under an unchanged count.
    forget(e.name);
    return {};
}

util::Result<void> Keyring::secret_delete(std::string_view name) {
    const Entry e = TRY(entry(name));
    auto outcome = m_backend->erase(e.name);
    // Whatever the keyring answered, it may have changed: the next read asks it again.
    forget(e.name);
    return outcome;
}

void Keyring::forget(std::string_view name) {
    m_cache.with([&](Cache& c) {
        if (auto it = c.entries.find(name); it != c.entries.end())
            c.entries.erase(it);
        // The count outlives the erased entry and starts at 1, because a running read took a
        // missing count as 0.
        auto ch = c.changes.find(name);
        if (ch == c.changes.end())
            c.changes.emplace(std::string(name), 1);
        else
            ++ch->second;
    });
}

void register_commands(cmd::Table& table, Keyring& keyring) {
    using cmd::Args;
    table.add("secret_set", cmd::Mode::Sync, [&keyring](const Args& a) -> cmd::Outcome {
        auto key = TRY(a.req<std::string>("key"));
        auto value = TRY(a.req<std::string>("value"));
        TRY_VOID(keyring.secret_set(key, value));
        return cmd::ok();
    });
    table.add("secret_delete", cmd::Mode::Sync, [&keyring](const Args& a) -> cmd::Outcome {
        auto key = TRY(a.req<std::string>("key"));
        TRY_VOID(keyring.secret_delete(key));
        return cmd::ok();
    });
    table.add("secret_exists", cmd::Mode::Sync, [&keyring](const Args& a) -> cmd::Outcome {
        auto key = TRY(a.req<std::string>("key"));
        // An item of only white space answers false, since get trims it to nullopt.
        auto value = TRY(keyring.get(key));
        return cmd::ok(value.has_value());
    });
}

} // namespace secrets
