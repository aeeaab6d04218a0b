/*
 * Tests how a table of Brotli-compressed files is looked up, decompressed and served with a
 * content type and page policy, and how its memory is released. Most tests build a FixtureTable,
 * in which each entry holds a path, an offset into one shared blob, and the compressed and
 * original sizes. The last two tests use the table embedded in the program: one compares it with
 * the files on disk, the other counts resident pages before and after letting them go.
 */
#include "assets.h"
#include "config.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A small table built the way the generator builds the real one.
struct FixtureTable {
    std::vector<std::string> paths;
    std::vector<assets::Entry> entries;
    // Compressed streams laid end to end with no separators, so an entry's offset is the blob's
    // size just before its stream is appended. Streams of 20 and 15 bytes get offsets 0 and 20 and
    // leave a blob of 35.
    std::string blob;
    std::vector<std::string_view> hashes;
    assets::Table table;

    explicit FixtureTable(const std::vector<std::pair<std::string, std::string>>& files) {
        // Reserving up front keeps push_back from moving the strings, so a view of paths.back()
        // taken in the loop stays valid.
        paths.reserve(files.size());
        for (const auto& [path, content] : files) {
            // Goes in as the buffer's capacity and is overwritten by the encoder with the stream's
            // real length, which the entry and the substr below rely on.
            size_t size = BrotliEncoderMaxCompressedSize(content.size()) + 16;
            std::string out(size, '\0');
            BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                                  reinterpret_cast<const uint8_t*>(content.data()), &size,
                                  reinterpret_cast<uint8_t*>(out.data()));
            paths.push_back(path);
            entries.push_back({paths.back(), blob.size(), size, content.size()});
            blob += out.substr(0, size);
        }
        hashes = {"'sha256-AAA='", "'sha256-BBB='"};
        // Set only after the loop, because growing the blob can move its buffer. The table keeps a
        // raw pointer into this object, so use the fixture where it was built.
        table = assets::Table{entries, reinterpret_cast<const unsigned char*>(blob.data()), hashes};
    }
};

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A 32-byte digest encodes to 44 characters plus a terminating NUL, which fits in the 64-byte
// buffer. EVP_EncodeBlock returns the length without the NUL.
std::string sha256_b64(const std::string& s) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d);
    unsigned char out[64];
    int n = EVP_EncodeBlock(out, d, SHA256_DIGEST_LENGTH);
    return std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n));
}

// How many of the pages under [p, p + n) this process has in memory, from its page map.
size_t resident_pages(const unsigned char* p, size_t n) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // The first page is rounded down and the last up, giving a half-open range that covers partly
    // used pages too. With 4096-byte pages, p = 5000 and n = 4000 give first = 1 and last = 3, so
    // two pages are looked up.
    const auto first = reinterpret_cast<std::uintptr_t>(p) / page;
    const auto last = (reinterpret_cast<std::uintptr_t>(p) + n + page - 1) / page;
    std::vector<std::uint64_t> entries(last - first);
    int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    if (fd < 0)
        return 0;
    auto bytes = static_cast<ssize_t>(entries.size() * sizeof(std::uint64_t));
    // The page map holds one 64-bit entry per virtual page, so page 1 is read at offset 8.
    EXPECT_EQ(pread(fd, entries.data(), static_cast<size_t>(bytes),
                    static_cast<off_t>(first * sizeof(std::uint64_t))),
              bytes);
    close(fd);
    // Bit 63 of an entry is set while the page is in memory, so the shift leaves 1 for a resident
    // page and 0 otherwise.
    return static_cast<size_t>(
        std::count_if(entries.begin(), entries.end(), [](std::uint64_t e) { return e >> 63; }));
}

} // namespace

TEST(Assets, RequestPathsResolveAsTheWindowsExpect) {
    FixtureTable f({{"/index.html", "<html>page</html>"},
                    {"/assets/app-12345678.js", "console.log(1)"},
                    {"/guide.html", "guide"},
                    {"/docs/index.html", "docs"},
                    {"/fonts/a b.woff2", "wOF2...."}});
    struct Case {
        const char* name;
        const char* request;
        const char* expected;
    };
    const Case cases[] = {
        {"root", "/", "/index.html"},
        {"empty", "", "/index.html"},
        {"the page itself", "/index.html", "/index.html"},
        {"the page with a trailing slash", "/index.html/", "/index.html"},
        {"a script", "/assets/app-12345678.js", "/assets/app-12345678.js"},
        {"html appended", "/guide", "/guide.html"},
        {"folder index appended", "/docs", "/docs/index.html"},
        {"folder with trailing slash", "/docs/", "/docs/index.html"},
        {"percent-encoded", "/fonts/a%20b.woff2", "/fonts/a b.woff2"},
        {"unknown route falls back to the page", "/today", "/index.html"},
        {"unknown file falls back to the page", "/assets/missing.js", "/index.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const assets::Entry* e = assets::resolve(f.table, c.request);
        // Must stop the test on null, since the next line reads through the pointer.
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->path, c.expected);
    }
}

// The fallback for unknown routes needs /index.html in the table. Without it resolve gives null
// and serve an error, while paths that are in the table still work.
TEST(Assets, ATableWithoutThePageFailsUnknownRequests) {
    FixtureTable f(std::vector<std::pair<std::string, std::string>>{{"/app.js", "x"}});
    EXPECT_EQ(assets::resolve(f.table, "/elsewhere"), nullptr);
    EXPECT_FALSE(assets::serve(f.table, "/elsewhere", config::k_csp).ok());
    EXPECT_TRUE(assets::serve(f.table, "/app.js", config::k_csp).ok());
}

// The cases pin both sources of a type. A .png name wins even when the bytes are not a PNG, while
// /logo.bin is recognised only by its eight-byte PNG signature. With neither clue the answer is
// application/octet-stream.
TEST(Assets, ContentTypesPreferExtensionsForScriptsAndSniffOtherBytes) {
    struct Case {
        const char* name;
        const char* path;
        std::string bytes;
        const char* expected;
    };
    const Case cases[] = {
        {"module script", "/assets/a.js", "export {}", "text/javascript"},
        {"style sheet", "/a.css", "body{}", "text/css"},
        {"page", "/index.html", "<!doctype html>", "text/html"},
        {"svg", "/icons.svg", "<svg/>", "image/svg+xml"},
        {"woff2 by extension", "/f.woff2", "anything", "font/woff2"},
        {"png bytes", "/logo.bin", std::string("\x89PNG\r\n\x1a\n....", 12), "image/png"},
        {"png by extension", "/tuvora-logo.png", "not really", "image/png"},
        {"licence text", "/fonts/LICENSE.txt", "SIL", "text/plain"},
        {"unknown", "/blob", "??", "application/octet-stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(assets::content_type(c.path, c.bytes), c.expected);
    }
}

TEST(Assets, PagePolicyIsTheConfiguredPolicyWithScriptHashesAdded) {
    // Spelled out in full so that a change to the configured policy has to be repeated here. Its
    // script-src directive comes last, which is why the next check can expect the hashes at the
    // very end.
    EXPECT_EQ(config::k_csp,
              "default-src 'self'; connect-src 'self' ipc:; img-src 'self' data: blob:; media-src 'self' blob:; "
              "style-src 'self' 'unsafe-inline'; font-src 'self' data:; frame-src 'none'; script-src 'self'");
    FixtureTable f({{"/index.html", "<html></html>"}, {"/a.js", "1"}});
    EXPECT_EQ(assets::page_policy(f.table, config::k_csp),
              std::string(config::k_csp) + " 'sha256-AAA=' 'sha256-BBB='");
    // With script-src first, the hashes must go in before its semicolon; appended to the whole
    // string they would land in img-src.
    EXPECT_EQ(assets::page_policy(f.table, "script-src 'self'; img-src 'self'"),
              "script-src 'self' 'sha256-AAA=' 'sha256-BBB='; img-src 'self'");

    auto page = assets::serve(f.table, "/", config::k_csp);
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page->mime, "text/html");
    ASSERT_TRUE(page->policy.has_value());
    EXPECT_NE(page->policy->find("script-src 'self' 'sha256-AAA='"), std::string::npos);
    auto script = assets::serve(f.table, "/a.js", config::k_csp);
    ASSERT_TRUE(script.ok());
    EXPECT_FALSE(script->policy.has_value());
}

TEST(Assets, EmbeddedTableHoldsTheBuiltInterfaceByteForByte) {
    const auto& table = assets::embedded();
    fs::path dist = TUVORA_WEB_DIST;
    std::vector<std::string> on_disk;
    for (const auto& e : fs::recursive_directory_iterator(dist))
        if (e.is_regular_file())
            on_disk.push_back("/" + fs::relative(e.path(), dist).generic_string());
    // Paths on disk are distinct, so equal counts plus a successful find for each one below mean
    // the table has no extra entries.
    ASSERT_EQ(on_disk.size(), table.entries.size());
    ASSERT_NE(table.find("/index.html"), nullptr);

    size_t scripts = 0;
    for (const auto& path : on_disk) {
        SCOPED_TRACE(path);
        const assets::Entry* e = table.find(path);
        ASSERT_NE(e, nullptr);
        // The leading slash has to go: joining dist with an absolute path would discard dist.
        std::string expected = read_file(dist / path.substr(1));
        auto got = assets::decompress(table, *e);
        ASSERT_TRUE(got.ok());
        EXPECT_TRUE(*got == expected);
        if (path.size() > 3 && path.substr(path.size() - 3) == ".js") {
            ++scripts;
            std::string hash = "'sha256-" + sha256_b64(expected) + "'";
            EXPECT_NE(std::find(table.script_hashes.begin(), table.script_hashes.end(), hash),
                      table.script_hashes.end());
        }
    }
    // Every script's hash was found above, so if the scripts all differ, equal counts leave no
    // room for a hash of anything else.
    EXPECT_EQ(scripts, table.script_hashes.size());
}

TEST(Assets, ReadStreamsOfTheProgramFileLeaveMemoryAndServeTheSameAfter) {
    const auto& table = assets::embedded();
    ASSERT_TRUE(table.in_program_file);
    const size_t end = table.blob_size();
    // Decompressing every entry reads the whole set of streams and so brings their pages into
    // memory. A failure adds an empty string, which keeps the results in entry order.
    auto serve_all = [&] {
        std::vector<std::string> out;
        for (const auto& e : table.entries) {
            auto got = assets::decompress(table, e);
            EXPECT_TRUE(got.ok()) << e.path;
            out.push_back(got.ok() ? *got : std::string());
        }
        return out;
    };
    std::vector<std::string> before = serve_all();
    // Without enough resident pages to begin with, the low count after the release would prove
    // nothing.
    ASSERT_GT(resident_pages(table.blob, end), 8u);

    assets::let_read_streams_go(table);
    // The blob's first and last pages may be shared with the data beside it.
    EXPECT_LE(resident_pages(table.blob, end), 2u);
    // This second pass has to read the streams back from the program file.
    EXPECT_TRUE(serve_all() == before);

    // A table in memory of its own is left as it is: letting its pages go would lose its bytes. Its
    // bytes do not compress, so its blob spans whole pages.
    std::string noise(4 * 4096, '\0');
    // A fixed seed makes the noise the same on every run, and unsigned arithmetic wraps at 32 bits
    // by definition. The top byte is used because the low bits of such a generator repeat quickly;
    // the first step gives 1015568748, whose top byte is 60.
    std::uint32_t x = 1;
    for (auto& c : noise)
        c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
    FixtureTable f({{"/index.html", noise}, {"/a.js", "console.log(1)"}});
    // More than 12288 bytes contain at least two whole 4096-byte pages wherever the blob starts,
    // so a wrong release would have something to lose.
    ASSERT_GT(f.blob.size(), 3 * 4096u);
    assets::let_read_streams_go(f.table);
    auto page = assets::decompress(f.table, f.table.entries[0]);
    ASSERT_TRUE(page.ok());
    EXPECT_TRUE(*page == noise);
}
