// An in-process application handle and a way to call a command table with JSON in and JSON or an
// error string out, without GTK. Spawned work runs at once, so every call is answered on return.
#pragma once

#include "app.h"
#include "commands.h"

#include <optional>
#include <string>

struct TestApp : App {
    Paths p;
    void emit(std::string_view, const nlohmann::json&, std::string_view) override {}
    void post_main(std::function<void()> fn) override { fn(); }
    void spawn(std::function<void()> fn) override { fn(); }
    void spawn_blocking(std::function<void()> fn) override { fn(); }
    const Paths& paths() const override { return p; }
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

inline CallResult call(const cmd::Table& table, App& app, const std::string& name, cmd::Json args) {
    CallResult out;
    cmd::Call c;
    c.name = name;
    c.payload = std::move(args);
    c.caller = "main";
    c.app = &app;
    cmd::Reply reply([&out](cmd::Outcome o) { out.outcome = std::move(o); });
    out.handled = table.dispatch(std::move(c), reply);
    return out;
}
