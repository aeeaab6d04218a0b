#include "util/bytes.h"

#include "util/locked.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <unordered_map>

namespace util {

namespace {

// The memory file behind each large buffer, by the buffer's address. Never destroyed: buffers held
// by other static objects may be released after it would have been.
Locked<std::unordered_map<const void*, int>>& files() {
    static auto* table = new Locked<std::unordered_map<const void*, int>>;
    return *table;
}

constexpr int k_full_seals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

int new_memory_file(std::size_t size) {
    int fd = memfd_create("tuvora-bytes", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A copy of a heap buffer in a new sealed file.
int copy_sealed(const std::uint8_t* at, std::size_t size) {
    int fd = new_memory_file(size);
    if (fd < 0)
        return -1;
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pwrite(fd, at + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    if (fcntl(fd, F_ADD_SEALS, k_full_seals | F_SEAL_WRITE) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

void* bytes_allocate(std::size_t size) {
    if (size >= k_shared_from) {
        int fd = new_memory_file(size);
        void* at = fd >= 0 ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
        if (at != MAP_FAILED) {
            // All the pages at once rather than a fault per page as the buffer is first written; kernels
            // without it fault on write.
            madvise(at, size, MADV_POPULATE_WRITE);
            files().with([&](auto& t) { t.emplace(at, fd); });
            return at;
        }
        if (fd >= 0)
            ::close(fd);
        // Without a memory file (descriptors run out, say) the heap does; the buffer is copied if shared.
    }
    return ::operator new(size);
}

void bytes_release(void* at, std::size_t size) noexcept {
    int fd = -1;
    if (size >= k_shared_from)
        files().with([&](auto& t) {
            if (auto it = t.find(at); it != t.end()) {
                fd = it->second;
                t.erase(it);
            }
        });
    if (fd < 0) {
        ::operator delete(at);
        return;
    }
    munmap(at, size);
    ::close(fd);
}

int share(Bytes& bytes) {
    int fd = -1;
    if (bytes.capacity() >= k_shared_from)
        files().with([&](auto& t) {
            if (auto it = t.find(bytes.data()); it != t.end())
                fd = it->second;
        });
    if (fd < 0)
        return copy_sealed(bytes.data(), bytes.size());
    int seals = fcntl(fd, F_GET_SEALS);
    if (seals < 0)
        return -1;
    if (!(seals & F_SEAL_SEAL)) {
        // The buffer keeps its own writable mapping, which rules out a full write seal; the reader is
        // given a file nobody else can write, resize or map for writing.
        if (bytes.size() != bytes.capacity() && ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
            return -1;
        if (fcntl(fd, F_ADD_SEALS, k_full_seals | F_SEAL_FUTURE_WRITE) != 0)
            return -1;
    } else {
        // Shared before: its size is fixed, so it can be handed again only as it was.
        struct stat st {};
        if (fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) != bytes.size())
            return copy_sealed(bytes.data(), bytes.size());
    }
    return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

} // namespace util
