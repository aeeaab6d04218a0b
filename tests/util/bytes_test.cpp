#include "util/bytes.h"
#include "util/fd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

util::Bytes pattern(std::size_t size) {
    util::Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<std::uint8_t>((i * 31 + 7) & 0xff);
    return b;
}

std::string contents(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return "(no size)";
    std::string out(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
        if (n <= 0)
            return "(short read)";
        done += static_cast<std::size_t>(n);
    }
    return out;
}

std::string text(const util::Bytes& b) { return std::string(b.begin(), b.end()); }

} // namespace

// Whatever its size and however much room it was given, a shared buffer reaches the reader as exactly
// its bytes in a file that nobody can write, resize or map for writing, and the buffer itself stays as
// it was for the program to read (or to send again).
TEST(Bytes, ASharedBufferIsExactlyItsBytesInAFileNobodyCanChange) {
    struct Case {
        const char* name;
        std::size_t size;
        std::size_t room; // reserved beyond the size, as a read sized from a file's stated length leaves
    };
    const Case cases[] = {
        {"a small buffer", 5, 0},
        {"just under a megabyte", util::k_shared_from - 1, 0},
        {"a megabyte", util::k_shared_from, 0},
        {"three megabytes with room to spare", 3 * util::k_shared_from + 5, 4096 * 3 + 17},
        {"room that makes it large", util::k_shared_from - 10, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        util::Bytes bytes = pattern(c.size);
        bytes.reserve(c.size + c.room);
        const std::string expected = text(bytes);

        util::Fd fd(util::share(bytes));
        ASSERT_GE(fd.get(), 0);
        EXPECT_EQ(contents(fd.get()), expected);
        const int seals = ::fcntl(fd.get(), F_GET_SEALS);
        for (int seal : {F_SEAL_SHRINK, F_SEAL_GROW, F_SEAL_SEAL})
            EXPECT_TRUE(seals & seal) << seal;
        EXPECT_TRUE(seals & (F_SEAL_WRITE | F_SEAL_FUTURE_WRITE));
        EXPECT_EQ(::pwrite(fd.get(), "x", 1, 0), -1);
        EXPECT_EQ(errno, EPERM);
        EXPECT_EQ(::ftruncate(fd.get(), 1), -1);
        void* writable = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
        EXPECT_EQ(writable, MAP_FAILED);
        if (writable != MAP_FAILED)
            ::munmap(writable, 4096);

        EXPECT_EQ(text(bytes), expected);
        util::Fd again(util::share(bytes));
        ASSERT_GE(again.get(), 0);
        EXPECT_EQ(contents(again.get()), expected);

        // The reader's file outlives the buffer it was made from.
        bytes = util::Bytes();
        EXPECT_EQ(contents(fd.get()), expected);
    }
}

// Large buffers live in memory of their own; growing one across the threshold, copying it and moving
// it behave as any vector does.
TEST(Bytes, LargeBuffersBehaveAsVectors) {
    util::Bytes grown;
    for (std::size_t i = 0; i < 3 * util::k_shared_from; ++i)
        grown.push_back(static_cast<std::uint8_t>(i % 251));
    EXPECT_EQ(grown.size(), 3 * util::k_shared_from);
    bool kept = true;
    for (std::size_t i = 0; i < grown.size(); ++i)
        kept = kept && grown[i] == static_cast<std::uint8_t>(i % 251);
    EXPECT_TRUE(kept);

    util::Bytes copy = grown;
    copy[0] = 200;
    EXPECT_EQ(grown[0], 0);
    util::Bytes moved = std::move(copy);
    EXPECT_EQ(moved[0], 200);
    EXPECT_EQ(moved.size(), grown.size());

    // A fresh large buffer starts as zeros, as a vector's new elements do.
    util::Bytes zeros(2 * util::k_shared_from);
    EXPECT_EQ(std::count(zeros.begin(), zeros.end(), 0), static_cast<std::ptrdiff_t>(zeros.size()));
}
