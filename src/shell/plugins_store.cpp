// The key-value store: JSON files in the application data folder, shared by every window of the
// process. Only the interface's own store files can be opened, never an arbitrary path.
#include "shell/plugins.h"
#include "shell/plugins_state.h"
#include "shell/shell.h"
#include "util/files.h"

#include <fmt/format.h>

#include <array>
#include <fstream>
#include <sstream>

namespace shell {

using cmd::Args;
using cmd::Json;
using cmd::Mode;
using cmd::Outcome;
using OJson = nlohmann::ordered_json;

namespace {

// The requested name must equal one of these exactly, so "../settings.json" or an absolute path is
// refused before it is joined to the data folder.
constexpr std::array<std::string_view, 4> k_store_files = {"settings.json", "theme.json", "dashboard.json",
                                                           "onboarding.json"};

// Yields an object whatever the file holds: a missing file, malformed text (parsed without
// exceptions) or another JSON type such as an array all give an empty one. The commands below rely
// on that when they look up keys.
OJson read_store(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return OJson::object();
    auto j = OJson::parse(in, nullptr, false);
    return j.is_object() ? j : OJson::object();
}

} // namespace

void Plugins::register_store() {
    auto& t = m_table;
    // The handlers copy this shared pointer, so the state lives at least as long as the command
    // table that holds them.
    auto state = m_state;
    const auto data_dir = m_shell.paths().app_data;

    // Runs `fn` on the store with resource id `rid`, under the lock.
    auto with_store = [state](const Args& a, auto fn) -> Outcome {
        auto rid = TRY(a.req<std::uint64_t>("rid"));
        // The store is passed by reference and may only be used inside `fn`, since the lock ends
        // with it.
        return state->res.with([&](State::Resources& r) -> Outcome {
            auto it = r.stores.find(rid);
            if (it == r.stores.end())
                return cmd::fail("store not found");
            return fn(it->second);
        });
    };
    // Writes the whole store, not just the changed key. A failure to make the folder is not looked
    // at here, as the write after it then fails and reports it.
    auto save = [](Store& s) -> util::Result<void> {
        std::error_code ec;
        std::filesystem::create_directories(s.file.parent_path(), ec);
        return util::write_whole(s.file, s.data.dump(2));
    };
    // Ends each changing command: saves if the store does so by itself, then gives `answer`. It
    // runs under the lock, so files are written in the order of the changes. After a failed save
    // the command fails, but the change stays in memory.
    auto mutated = [save](Store& s, Json answer) -> Outcome {
        if (s.auto_save) {
            auto r = save(s);
            if (!r.ok())
                return cmd::fail(r.error());
        }
        return cmd::ok(std::move(answer));
    };

    t.add("plugin:store|load", Mode::Async, [state, data_dir](const Args& a) -> Outcome {
        auto path = TRY(a.req<std::string>("path"));
        auto options = TRY(a.opt<Json>("options")).value_or(Json::object());
        if (std::find(k_store_files.begin(), k_store_files.end(), path) == k_store_files.end())
            return cmd::fail(fmt::format("store file {} is not one of the interface's store files", path));
        // Lookup, reading and registration share one lock, so two windows loading the same file at
        // once get one store and one id. The first load decides; a later load's options have no
        // effect.
        return state->res.with([&](State::Resources& r) -> Outcome {
            if (auto it = r.store_ids.find(path); it != r.store_ids.end())
                return cmd::ok(it->second);
            Store s;
            s.file = data_dir / path;
            if (options.is_object()) {
                if (options.contains("autoSave") && options["autoSave"].is_boolean())
                    s.auto_save = options["autoSave"].get<bool>();
                if (options.contains("defaults") && options["defaults"].is_object())
                    s.defaults = OJson::parse(options["defaults"].dump());
            }
            s.data = read_store(s.file);
            // Defaults stand in for an empty store as a whole and are not merged key by key: with
            // defaults {a:1, b:2}, a file {a:5} stays {a:5}. They are not written to disk until a
            // change or a save.
            if (s.data.empty() && !s.defaults.empty())
                s.data = s.defaults;
            auto rid = r.next++;
            r.store_ids[path] = rid;
            r.stores.emplace(rid, std::move(s));
            return cmd::ok(rid);
        });
    });
    t.add("plugin:store|get_store", Mode::Sync, [state](const Args& a) -> Outcome {
        auto path = TRY(a.req<std::string>("path"));
        return state->res.with([&](State::Resources& r) -> Outcome {
            auto it = r.store_ids.find(path);
            // Never loads anything: a store that is not loaded yet gives an empty answer, not an
            // error.
            return it == r.store_ids.end() ? cmd::ok() : cmd::ok(it->second);
        });
    });
    t.add("plugin:store|get", Mode::Sync, [with_store](const Args& a) -> Outcome {
        auto key = TRY(a.req<std::string>("key"));
        return with_store(a, [&](Store& s) {
            auto it = s.data.find(key);
            // The answer is a pair of value and found, which tells a stored null, [null, true],
            // from a missing key, [null, false].
            if (it == s.data.end())
                return cmd::ok(Json::array({nullptr, false}));
            return cmd::ok(Json::array({Json::parse(it->dump()), true}));
        });
    });
    t.add("plugin:store|has", Mode::Sync, [with_store](const Args& a) -> Outcome {
        auto key = TRY(a.req<std::string>("key"));
        return with_store(a, [&](Store& s) { return cmd::ok(s.data.contains(key)); });
    });
    t.add("plugin:store|set", Mode::Async, [with_store, mutated](const Args& a) -> Outcome {
        auto key = TRY(a.req<std::string>("key"));
        auto value = TRY(a.req<Json>("value"));
        return with_store(a, [&](Store& s) {
            // The value crosses to the ordered JSON type as text. An existing key keeps its place
            // and a new one goes last, so the saved file keeps its order.
            s.data[key] = OJson::parse(value.dump());
            return mutated(s, nullptr);
        });
    });
    t.add("plugin:store|delete", Mode::Async, [with_store, mutated](const Args& a) -> Outcome {
        auto key = TRY(a.req<std::string>("key"));
        return with_store(a, [&](Store& s) {
            // Answers whether the key was there; a missing key is no error.
            bool had = s.data.erase(key) > 0;
            return mutated(s, had);
        });
    });
    t.add("plugin:store|keys", Mode::Sync, [with_store](const Args& a) -> Outcome {
        return with_store(a, [](Store& s) {
            Json out = Json::array();
            // Walks the keys in stored order, as `values` and `entries` do, so their answers match
            // position by position.
            for (auto& [k, v] : s.data.items())
                out.push_back(k);
            return cmd::ok(std::move(out));
        });
    });
    t.add("plugin:store|values", Mode::Sync, [with_store](const Args& a) -> Outcome {
        return with_store(a, [](Store& s) {
            Json out = Json::array();
            for (auto& [k, v] : s.data.items())
                out.push_back(Json::parse(v.dump()));
            return cmd::ok(std::move(out));
        });
    });
    t.add("plugin:store|entries", Mode::Sync, [with_store](const Args& a) -> Outcome {
        return with_store(a, [](Store& s) {
            Json out = Json::array();
            for (auto& [k, v] : s.data.items())
                out.push_back(Json::array({k, Json::parse(v.dump())}));
            return cmd::ok(std::move(out));
        });
    });
    t.add("plugin:store|length", Mode::Sync,
          [with_store](const Args& a) -> Outcome { return with_store(a, [](Store& s) { return cmd::ok(s.data.size()); }); });
    t.add("plugin:store|clear", Mode::Async, [with_store, mutated](const Args& a) -> Outcome {
        return with_store(a, [&](Store& s) {
            // Leaves the store empty even when it has defaults. Once saved, though, an empty file
            // makes the first load of a later run fill in its defaults.
            s.data = OJson::object();
            return mutated(s, nullptr);
        });
    });
    t.add("plugin:store|reset", Mode::Async, [with_store, mutated](const Args& a) -> Outcome {
        return with_store(a, [&](Store& s) {
            // Goes back to the defaults of the first load; without any, this equals clearing.
            s.data = s.defaults;
            return mutated(s, nullptr);
        });
    });
    t.add("plugin:store|reload", Mode::Async, [with_store](const Args& a) -> Outcome {
        return with_store(a, [&](Store& s) {
            // Replaces memory with the file, dropping unsaved changes. Defaults are not applied
            // here, so a missing or damaged file leaves the store empty.
            s.data = read_store(s.file);
            return cmd::ok();
        });
    });
    t.add("plugin:store|save", Mode::Async, [with_store, save](const Args& a) -> Outcome {
        return with_store(a, [&](Store& s) -> Outcome {
            // Needed for stores loaded with `autoSave` false, whose changes otherwise stay in
            // memory.
            auto r = save(s);
            if (!r.ok())
                return cmd::fail(r.error());
            return cmd::ok();
        });
    });
}

} // namespace shell
