// An in-process application handle and a way to call a command table with JSON in and JSON or an
// error string out, without GTK. Spawned work runs at once, so every call is answered on return,
// unless a test asks to hold it (`hold_spawns`) and run it later with `drain()`. Steps queued for the
// main thread wait in `queued` until `run_queued()`.
#pragma once

#include "app.h"
#include "commands.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

struct TestApp : App {
    struct Emitted {
        std::string event;
        cmd::Json payload;
        std::string label;
    };
    Paths p;
    bool hold_spawns = false;
    std::deque<std::function<void()>> held;
    std::deque<std::function<void()>> queued;
    std::vector<Emitted> emitted;

    void emit(std::string_view event, const cmd::Json& payload, std::string_view label) override {
        emitted.push_back({std::string(event), payload, std::string(label)});
    }
    void post_main(std::function<void()> fn) override { fn(); }
    void queue_main(std::function<void()> fn) override { queued.push_back(std::move(fn)); }
    void spawn(std::function<void()> fn) override { run(std::move(fn)); }
    void spawn_blocking(std::function<void()> fn) override { run(std::move(fn)); }
    const Paths& paths() const override { return p; }

    void drain() {
        while (!held.empty()) {
            auto fn = std::move(held.front());
            held.pop_front();
            fn();
        }
    }

    // Runs queued steps, also those they queue, until none is left.
    void run_queued() {
        while (!queued.empty()) {
            auto fn = std::move(queued.front());
            queued.pop_front();
            fn();
        }
    }

  private:
    void run(std::function<void()> fn) {
        if (hold_spawns)
            held.push_back(std::move(fn));
        else
            fn();
    }
};

struct CallResult {
    bool handled = false;
    std::optional<cmd::Outcome> outcome;

    bool ok() const { return outcome && outcome->ok(); }
    std::string error() const { return outcome && !outcome->ok() ? outcome->error() : std::string(); }
    cmd::Json json() const {
        if (!ok() || !std::holds_alternative<cmd::Json>(outcome->value()))
            return cmd::Json("<no JSON answer>");
        return std::get<cmd::Json>(outcome->value());
    }
};

// Calls `name` as window `caller` would; `open_channel` gives the channels the call's arguments name.
inline CallResult call(const cmd::Table& table, App& app, const std::string& name, cmd::Json args,
                       const std::string& caller = "main", std::function<cmd::ChannelPtr(std::uint64_t)> open_channel = {}) {
    CallResult out;
    cmd::Call c;
    c.name = name;
    c.payload = std::move(args);
    c.caller = caller;
    c.app = &app;
    c.open_channel = std::move(open_channel);
    cmd::Reply reply([&out](cmd::Outcome o) { out.outcome = std::move(o); });
    out.handled = table.dispatch(std::move(c), reply);
    return out;
}
