/*
 * Unpacks a gzip-compressed tar archive into a folder, reading it as one forward stream. For each
 * entry unpack_tar_gz() reads a 512-byte header, checks its checksum, turns the name into a path
 * below the target, and then makes a folder or copies a file. The stream position is the shared
 * state: a file's data and padding must be consumed exactly, or the next header is read from the
 * wrong place. An error stops at once and leaves what was already written, so after a failure the
 * folder may be incomplete.
 */
#include "updater/archive.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t k_block = 512;
constexpr std::uint64_t k_max_entry = 4ull << 30;

util::Error failed(std::string_view why) { return util::err(fmt::format("could not extract the update archive: {}", why)); }

struct GzClose {
    void operator()(gzFile f) const { gzclose(f); }
};
using Gz = std::unique_ptr<std::remove_pointer_t<gzFile>, GzClose>;

// Reads exactly `len` bytes; false at the end of the stream or on a damaged one.
bool read_exact(gzFile gz, void* into, std::size_t len) {
    auto* p = static_cast<char*>(into);
    while (len > 0) {
        // gzread takes an unsigned length and returns an int, so pieces of at most 1 MiB keep both
        // in range.
        unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(len, 1u << 20));
        int got = gzread(gz, p, chunk);
        if (got <= 0)
            return false;
        p += got;
        len -= static_cast<std::size_t>(got);
    }
    return true;
}

std::string_view field(const std::array<char, k_block>& h, std::size_t at, std::size_t len) {
    // A full-width field has no closing NUL, so the length bounds the view. The result points into
    // h and lasts only as long as it.
    std::string_view s(h.data() + at, len);
    auto nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

std::optional<std::uint64_t> octal(std::string_view s) {
    while (!s.empty() && (s.front() == ' '))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.remove_suffix(1);
    if (s.empty())
        return std::nullopt;
    std::uint64_t n = 0;
    for (char c : s) {
        // The bound on n is tested before multiplying, so n * 8 cannot overflow. "0000644" gives
        // 420; a size stored in binary form is refused because its bytes are not octal digits.
        if (c < '0' || c > '7' || n > (UINT64_MAX >> 3))
            return std::nullopt;
        n = n * 8 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

bool checksum_ok(const std::array<char, k_block>& h) {
    auto stored = octal(field(h, 148, 8));
    if (!stored)
        return false;
    std::uint64_t sum = 0;
    // The eight checksum bytes count as spaces, since the stored value was computed before it was
    // filled in.
    for (std::size_t i = 0; i < k_block; ++i)
        sum += (i >= 148 && i < 156) ? static_cast<unsigned char>(' ') : static_cast<unsigned char>(h[i]);
    return sum == *stored;
}

// The entry's path below the target, or nothing when it would leave it.
std::optional<fs::path> safe_relative(std::string_view name) {
    if (name.empty() || name.front() == '/')
        return std::nullopt;
    // Built part by part: "a/./b//c" becomes a/b/c, "a/../b" is refused even though it would stay
    // inside, and "./" gives an empty path that means the target folder itself.
    fs::path out;
    std::size_t start = 0;
    while (start <= name.size()) {
        auto slash = name.find('/', start);
        auto part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part == "..")
            return std::nullopt;
        if (!part.empty() && part != ".")
            out /= std::string(part);
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return out;
}

} // namespace

util::Result<void> unpack_tar_gz(const fs::path& archive, const fs::path& into) {
    Gz gz(gzopen(archive.c_str(), "rb"));
    if (!gz)
        return failed("it cannot be opened");
    gzbuffer(gz.get(), 1 << 17);
    std::error_code ec;
    fs::create_directories(into, ec);
    if (ec)
        return failed(fmt::format("the folder {} cannot be made ({})", into.string(), ec.message()));

    std::vector<char> buf(1 << 16);
    for (;;) {
        std::array<char, k_block> h{};
        if (!read_exact(gz.get(), h.data(), h.size()))
            return failed("it ends before its end marker");
        // Has to come before the checksum test, which an all-zero block would fail.
        if (std::all_of(h.begin(), h.end(), [](char c) { return c == 0; }))
            return {}; // the end marker; anything after it is padding
        if (!checksum_ok(h))
            return failed("a header's checksum does not match");
        std::string name(field(h, 0, 100));
        // Longer names are split in two: prefix "usr/share" and name "a.txt" give
        // "usr/share/a.txt".
        if (field(h, 257, 5) == "ustar") {
            auto prefix = field(h, 345, 155);
            if (!prefix.empty())
                name = std::string(prefix) + "/" + name;
        }
        auto size = octal(field(h, 124, 12));
        auto mode = octal(field(h, 100, 8)).value_or(0644);
        if (!size || *size > k_max_entry)
            return failed(fmt::format("the size of {} is not readable", name));
        auto rel = safe_relative(name);
        if (!rel)
            return failed(fmt::format("the entry {} points outside its folder", name));
        char type = h[156];
        fs::path target = into / *rel;
        if (type == '5') {
            fs::create_directories(target, ec);
            if (ec)
                return failed(fmt::format("the folder {} cannot be made ({})", name, ec.message()));
            // Drops group and other write access and the set-id bits, and keeps full owner access
            // so later entries can be written inside: 0555 becomes 0755.
            fs::permissions(target, fs::perms(mode & 0755) | fs::perms::owner_all, ec);
        } else if (type == '0' || type == '\0') {
            if (rel->empty())
                return failed("a file has no name");
            fs::create_directories(target.parent_path(), ec);
            std::ofstream out(target, std::ios::binary | std::ios::trunc);
            if (!out)
                return failed(fmt::format("the file {} cannot be written", name));
            std::uint64_t left = *size;
            while (left > 0) {
                std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buf.size()));
                if (!read_exact(gz.get(), buf.data(), n))
                    return failed(fmt::format("it ends inside {}", name));
                out.write(buf.data(), static_cast<std::streamsize>(n));
                left -= n;
            }
            // Closing flushes the buffer, so the test after it also catches a write that fails
            // only then.
            out.close();
            if (!out)
                return failed(fmt::format("the file {} cannot be written", name));
            fs::permissions(target, fs::perms(mode & 0755) | fs::perms::owner_read | fs::perms::owner_write, ec);
            // Data fills whole blocks: a size of 1000 leaves 24 bytes to skip, and 1024 leaves
            // none because of the second modulo.
            std::size_t pad = static_cast<std::size_t>((k_block - *size % k_block) % k_block);
            if (pad > 0 && !read_exact(gz.get(), buf.data(), pad))
                return failed(fmt::format("it ends inside {}", name));
        } else if (type == '1' || type == '2') {
            return failed(fmt::format("{} is a link, and links are not allowed", name));
        } else {
            // Extended headers such as 'x' or 'L' end here too, so the archive must use plain
            // entries with names that fit the header fields.
            return failed(fmt::format("{} has entry type '{}', which is not allowed", name, type));
        }
    }
}

} // namespace updater
