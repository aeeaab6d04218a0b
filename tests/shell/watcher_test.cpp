#include "shell/watcher.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

namespace fs = std::filesystem;

namespace {

// Collects the paths the watch reports, from the watcher's thread, for the test's thread to wait on.
struct Seen final : cmd::Channel {
    std::mutex mutex;
    std::condition_variable changed;
    std::set<std::string> paths;

    void send(const cmd::Json& message) override {
        std::lock_guard lock(mutex);
        for (const auto& p : message.at("paths"))
            paths.insert(p.get<std::string>());
        changed.notify_all();
    }
    // Waits until `path` was reported; the bound only keeps a broken watch from hanging the suite.
    bool saw(const fs::path& path) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return paths.count(path.string()) > 0; });
    }
};

} // namespace

// Folders made after a recursive watch began are watched too, and what was written into them before
// their own monitor existed is reported as well ("mkdir -p" and a note at once).
TEST(Watcher, AFolderMadeAfterTheWatchStartedReportsItsFiles) {
    TempDir notes;
    notes.write("Inbox.md", "x");
    shell::Watcher watcher([](const fs::path&) { return true; });
    auto seen = std::make_shared<Seen>();
    auto id = watcher.add({notes.path()}, true, seen);
    ASSERT_TRUE(id.ok()) << id.error();
    EXPECT_EQ(watcher.watched(), 1u);

    auto early = notes.write("COMP1000/week-1/lecture.md", "written with its folders");
    EXPECT_TRUE(seen->saw(notes.path() / "COMP1000"));
    EXPECT_TRUE(seen->saw(early));

    // Once the new folders are watched, a later note in the deepest one is reported as any other.
    ASSERT_TRUE(seen->saw(notes.path() / "COMP1000/week-1"));
    auto later = notes.write("COMP1000/week-1/tutorial.md", "written later");
    EXPECT_TRUE(seen->saw(later));
    EXPECT_EQ(watcher.watched(), 3u);

    watcher.remove(*id);
    EXPECT_EQ(watcher.watched(), 0u);
}
