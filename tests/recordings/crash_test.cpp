// A recording killed mid-append keeps every chunk that meta.json lists, and those chunks play.
#include "recordings/audio.h"
#include "recordings/decode.h"
#include "support/temp_dir.h"
#include "support/wav.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using recordings::audio::Recording;

namespace {

constexpr const char* k_id = "rec-20250312-091500";
constexpr std::uint64_t k_start = 1'741'771'500'000;

// The child: two chunks through fake-clock rotations, a word to the parent, then audio for ever.
[[noreturn]] void record_until_killed(const fs::path& root, int ready) {
    auto r = Recording::start(root, k_id, k_start, 48000);
    if (!r.ok())
        _exit(2);
    const auto sink = r->sink();
    const auto second = tone(48000, 48000);
    auto feed_second = [&] {
        for (std::size_t at = 0; at < second.size(); at += 1024)
            sink.append({second.data() + at, std::min<std::size_t>(1024, second.size() - at), 1, 48000});
    };
    feed_second();
    r->tick(k_start + 300'000);
    feed_second();
    feed_second();
    r->tick(k_start + 600'000);
    if (::write(ready, "r", 1) != 1)
        _exit(3);
    for (;;)
        feed_second();
}

} // namespace

TEST(ChunkWriterCrash, AKillMidAppendLosesOnlyTheChunkBeingWritten) {
    TempDir tmp;
    const fs::path root = tmp.path() / "recordings";
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe_fds[0]);
        record_until_killed(root, pipe_fds[1]);
    }
    ::close(pipe_fds[1]);
    char word = 0;
    ASSERT_EQ(::read(pipe_fds[0], &word, 1), 1) << "the child stopped before its second chunk";
    ::close(pipe_fds[0]);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // meta.json is whole, and lists exactly the two finished chunks; nothing is live here.
    ASSERT_TRUE(recordings::read_meta(root / k_id));
    auto list = recordings::listing_in(root, k_id);
    ASSERT_TRUE(list.ok());
    EXPECT_FALSE(list->live);
    ASSERT_EQ(list->meta.chunks.size(), 2u);
    EXPECT_EQ(list->meta.chunks[0], (recordings::Chunk{"chunk-000.m4a", 0, 1000}));
    EXPECT_EQ(list->meta.chunks[1], (recordings::Chunk{"chunk-001.m4a", 1000, 2000}));
    for (const auto& c : list->meta.chunks) {
        SCOPED_TRACE(c.file);
        auto d = decode_m4a(root / k_id / c.file);
        ASSERT_TRUE(d.ok);
        EXPECT_NEAR(d.ms(), static_cast<double>(c.duration_ms), 30);
    }
    // The chunk being written stays on disk, unlisted, and the id cannot be started again.
    EXPECT_TRUE(fs::exists(root / k_id / "chunk-002.m4a"));
    auto again = Recording::start(root, k_id, k_start, 48000);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(), "exists");
}
