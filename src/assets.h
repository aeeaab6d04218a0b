// The interface carried inside the program: a table from asset path to one brotli stream per file,
// with the SHA-256 list of every script for the page's content security policy. The table itself is
// generated at build time from the built interface (tools/gen_assets).
#pragma once

#include "util/result.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace assets {

struct Entry {
    std::string_view path; // "/index.html", "/assets/index-XXXXXXXX.js"
    std::size_t offset;    // into the blob
    std::size_t stored;    // compressed length
    std::size_t size;      // original length
};

struct Table {
    std::span<const Entry> entries;
    const unsigned char* blob;
    std::span<const std::string_view> script_hashes; // "'sha256-<base64>'"
    // The blob is read-only data of the program file itself (the linked table), not memory of ours.
    bool in_program_file = false;

    const Entry* find(std::string_view path) const;
    std::span<const unsigned char> stored_bytes(const Entry& e) const { return {blob + e.offset, e.stored}; }
    // How far the stored streams reach into the blob.
    std::size_t blob_size() const;
};

// The table linked into the program.
const Table& embedded();

// Resolves a request path as the windows expect: one trailing "/" removed, percent-decoded, the
// leading "/" removed; empty means index.html; then the path, path.html, path/index.html, and finally
// index.html itself. Null only when the table has no index.html.
const Entry* resolve(const Table& table, std::string_view request_path);

// Hands back the memory that serving has brought the stored streams into, when the blob is the
// program file's: its pages are read from the file again when next served. Any other table is left as
// it is. A page's streams are read once, as it loads, and would otherwise stay counted in the
// program's memory for as long as it runs.
void let_read_streams_go(const Table& table);

// Decompresses a stored stream into a fresh buffer.
util::Result<std::string> decompress(const Table& table, const Entry& entry);

// The content type: by extension for scripts, styles, pages, SVG and WOFF2 (module scripts need an
// exact type), else from the bytes when they name a known format, else by extension.
std::string content_type(std::string_view path, std::string_view bytes);

// The policy sent with a page: `base` with the page's script hashes added to script-src.
std::string page_policy(const Table& table, std::string_view base);

struct Response {
    std::string body;
    std::string mime;
    std::optional<std::string> policy; // for pages only
};

// Serves one request at the application origin.
util::Result<Response> serve(const Table& table, std::string_view request_path, std::string_view base_policy);

} // namespace assets
