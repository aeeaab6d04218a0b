// The keyring's platform layer for the provider tests: items in memory, and a switch that makes every
// call fail with a keyring-style wording. The real Keyring (cache, trimming, size checks) runs on top,
// installed once as the process-wide keyring that the providers module reads.
#pragma once

#include "secrets.h"
#include "util/locked.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace testkeys {

struct State {
    std::map<std::string, std::string> items;
    std::optional<std::string> failure; // while set, every call fails with this text
};

class Backend final : public secrets::Backend {
  public:
    explicit Backend(std::shared_ptr<util::Locked<State>> state) : m_state(std::move(state)) {}

    util::Result<std::optional<std::string>> read(std::string_view name) override {
        return m_state->with([&](State& s) -> util::Result<std::optional<std::string>> {
            if (s.failure)
                return util::err(*s.failure);
            auto it = s.items.find(std::string(name));
            return it == s.items.end() ? std::nullopt : std::optional<std::string>(it->second);
        });
    }
    util::Result<void> store(std::string_view name, std::string_view value) override {
        return m_state->with([&](State& s) -> util::Result<void> {
            if (s.failure)
                return util::err(*s.failure);
            s.items[std::string(name)] = std::string(value);
            return {};
        });
    }
    util::Result<void> erase(std::string_view name) override {
        return m_state->with([&](State& s) -> util::Result<void> {
            if (s.failure)
                return util::err(*s.failure);
            s.items.erase(std::string(name));
            return {};
        });
    }

  private:
    std::shared_ptr<util::Locked<State>> m_state;
};

// The state behind the process-wide keyring, installed on first use. `reset` empties it and drops the
// keyring's cache, so each test starts with no keys whatever ran before it in the same process.
inline util::Locked<State>& state() {
    static auto shared = [] {
        auto s = std::make_shared<util::Locked<State>>();
        secrets::install(std::make_unique<Backend>(s));
        return s;
    }();
    return *shared;
}

inline void reset() {
    state().with([](State& s) { s = State{}; });
    for (auto name : secrets::k_names)
        secrets::shared().forget(name);
}

inline void fail_with(std::optional<std::string> failure) {
    state().with([&](State& s) { s.failure = std::move(failure); });
    for (auto name : secrets::k_names)
        secrets::shared().forget(name);
}

inline std::map<std::string, std::string> items() {
    return state().with([](State& s) { return s.items; });
}

} // namespace testkeys
