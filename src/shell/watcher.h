// Folder watching for the file plug-in, on a thread of its own: the monitors live in that thread's
// main context, so neither setting up a watch over a large notes folder nor the stream of changes
// that follows ever waits on the interface's thread.
#pragma once

#include "commands.h"
#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace shell {

class Watcher {
  public:
    // At most this many folders are watched at once, across all watches: far above a large notes
    // folder, below what the system's watch limit commonly allows.
    static constexpr std::size_t k_folder_cap = 50000;

    // `allowed` tells whether a folder created later inside a recursive watch may be watched too.
    explicit Watcher(std::function<bool(const std::filesystem::path&)> allowed);
    ~Watcher();
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // Watches `folders` (already checked), sending {"type", "paths"} messages on `channel`; with
    // `recursive`, folders created later inside them are watched as they appear. Refused whole when
    // the cap would be passed. Any thread.
    util::Result<std::uint64_t> add(std::vector<std::filesystem::path> folders, bool recursive,
                                    cmd::ChannelPtr channel);
    void remove(std::uint64_t id);
    std::size_t watched() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace shell
