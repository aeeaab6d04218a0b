// State shared by the plug-in bodies: open files, watchers and key-value stores.
#pragma once

#include "shell/plugins.h"
#include "shell/watcher.h"
#include "util/locked.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

namespace shell {


struct Store {
    std::filesystem::path file;
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    nlohmann::ordered_json defaults = nlohmann::ordered_json::object();
    bool auto_save = true;
};

struct Plugins::State {
    struct Resources {
        std::uint64_t next = 1;
        struct OpenFile {
            FILE* file;
            std::string window; // the label of the window that opened it
        };
        std::map<std::uint64_t, OpenFile> files;
        std::map<std::string, std::uint64_t> store_ids; // store file name -> resource id
        std::map<std::uint64_t, Store> stores;
    };
    util::Locked<Resources> res;
    std::unique_ptr<Watcher> watcher;

    ~State();
};

} // namespace shell
