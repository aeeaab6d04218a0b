// Byte buffers that can be handed to another process without a copy. A buffer of a megabyte or more
// lives in a memory file of its own, so giving it to the page's content process is a seal on that file
// rather than a second copy of every byte into fresh memory (the first touch of fresh memory, not the
// copy, is most of what a large answer costs). Smaller buffers come from the heap as usual.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace util {

// Buffers this size and larger live in memory files.
inline constexpr std::size_t k_shared_from = std::size_t{1} << 20;

void* bytes_allocate(std::size_t size);
void bytes_release(void* at, std::size_t size) noexcept;

template <class T> struct ByteAllocator {
    using value_type = T;
    ByteAllocator() = default;
    template <class U> ByteAllocator(const ByteAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(bytes_allocate(n * sizeof(T))); }
    void deallocate(T* at, std::size_t n) noexcept { bytes_release(at, n * sizeof(T)); }
    template <class U> bool operator==(const ByteAllocator<U>&) const noexcept { return true; }
};

using Bytes = std::vector<std::uint8_t, ByteAllocator<std::uint8_t>>;

// A sealed memory file holding exactly `bytes`, for another process to read; its descriptor (the
// caller's to close), or -1 when none could be made. A buffer that lives in a memory file is sealed in
// place: its file is cut to the buffer's size and no longer takes writes, resizing or new writable
// mappings, so the buffer must not grow afterwards (it can still be read). Any other buffer is copied
// into a new sealed file.
int share(Bytes& bytes);

} // namespace util
