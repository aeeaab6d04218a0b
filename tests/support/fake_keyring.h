// The keyring's platform layer for tests: items in memory, and a switch that makes every call fail with
// a keyring-style wording. The real Keyring (cache, trimming, size checks) runs on top.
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

// A keyring of its own for one test: the real Keyring (cache, trimming, size checks) over items in
// memory. `reset` empties it and drops the cache; `fail_with` makes every call fail until cleared.
class Keys {
  public:
    Keys() : m_state(std::make_shared<util::Locked<State>>()), keyring(std::make_unique<Backend>(m_state)) {}

    util::Locked<State>& state() { return *m_state; }

    void reset() {
        m_state->with([](State& s) { s = State{}; });
        forget_all();
    }

    void fail_with(std::optional<std::string> failure) {
        m_state->with([&](State& s) { s.failure = std::move(failure); });
        forget_all();
    }

    std::map<std::string, std::string> items() {
        return m_state->with([](State& s) { return s.items; });
    }

  private:
    void forget_all() {
        for (auto name : secrets::k_names)
            keyring.forget(name);
    }

    std::shared_ptr<util::Locked<State>> m_state;

  public:
    secrets::Keyring keyring;
};

} // namespace testkeys
