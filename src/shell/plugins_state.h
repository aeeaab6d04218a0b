// State shared by the plug-in bodies: open files, watchers and key-value stores.
#pragma once

#include "shell/plugins.h"
#include "util/locked.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

typedef struct _GFileMonitor GFileMonitor;

namespace shell {

inline constexpr const char* k_persisted_scope_file = ".persisted-scope.json";


struct Store {
    std::filesystem::path file;
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    nlohmann::ordered_json defaults = nlohmann::ordered_json::object();
    bool auto_save = true;
};

struct Plugins::State {
    struct Resources {
        std::uint64_t next = 1;
        std::map<std::uint64_t, FILE*> files;
        std::map<std::string, std::uint64_t> store_ids; // store file name -> resource id
        std::map<std::uint64_t, Store> stores;
    };
    util::Locked<Resources> res;
    // Watchers live on the main thread only.
    std::map<std::uint64_t, std::vector<GFileMonitor*>> watchers;
    std::uint64_t next_watch = 1;

    ~State();
};

} // namespace shell
