/*
 * Answers requests for the built interface out of a table of brotli streams. serve() is the path
 * through it: resolve() turns the request path into an entry, decompress() unpacks that entry's
 * stream, content_type() picks the type from the entry's path and the unpacked bytes, and
 * page_policy() adds the script hashes when the entry is a page. Nothing here keeps state between
 * calls; each answer is a fresh copy, so let_read_streams_go() can hand the stored pages back once
 * they have been read.
 */
#include "assets.h"

#include "log.h"
#include "util/text.h"

#include <brotli/decode.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace assets {

const Entry* Table::find(std::string_view path) const {
    for (const auto& e : entries)
        if (e.path == path)
            return &e;
    return nullptr;
}

// Takes the furthest end of any entry, so the entries may stand in any order; an empty table gives
// 0.
std::size_t Table::blob_size() const {
    std::size_t end = 0;
    for (const auto& e : entries)
        end = std::max(end, e.offset + e.stored);
    return end;
}

void let_read_streams_go(const Table& table) {
    // Dropping pages is right only for file-backed data, which is read in again on the next
    // access. The same call on private memory of the program's own would lose its contents and
    // leave zeros.
    if (!table.in_program_file || table.blob == nullptr)
        return;
    const std::size_t end = table.blob_size();
    // Only the pages wholly inside the blob: the ones it shares with the data beside it stay.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(table.blob);
    // The start rounds up and the end rounds down. With 4096-byte pages, a blob from 10000 to
    // 30000 gives 12288 to 28672; a blob that covers no whole page gives last <= first and is left
    // alone.
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t last = (start + end) / page * page;
    if (last > first && madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0)
        tlog::debug("assets", "the read streams stay in memory: {}", std::strerror(errno));
}

namespace {

using util::hex_value;

// Decodes in one pass, so "%2541" becomes "%41" and no more. An escape that is cut short or not
// hex is copied as it stands.
std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The text after the last dot of the last component, as a view into `path`. A dot in a folder name
// does not count: "/v1.2/readme" has no extension.
std::string_view extension(std::string_view path) {
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return path.substr(dot + 1);
}

std::string by_extension(std::string_view ext) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> types{{
        {"html", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"svg", "image/svg+xml"},
        {"woff2", "font/woff2"},
        {"woff", "font/woff"},
        {"ttf", "font/ttf"},
        {"json", "application/json"},
        {"map", "application/json"},
        {"txt", "text/plain"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"ico", "image/vnd.microsoft.icon"},
        {"wasm", "application/wasm"},
        {"mp4", "video/mp4"},
    }};
    for (const auto& [e, t] : types)
        if (e == ext)
            return std::string(t);
    return "application/octet-stream";
}

std::optional<std::string> sniff(std::string_view b) {
    auto starts = [&](std::string_view magic) { return b.substr(0, magic.size()) == magic; };
    if (starts("\x89PNG\r\n\x1a\n"))
        return "image/png";
    if (starts("\xff\xd8\xff"))
        return "image/jpeg";
    if (starts("GIF87a") || starts("GIF89a"))
        return "image/gif";
    if (b.size() >= 12 && starts("RIFF") && b.substr(8, 4) == "WEBP")
        return "image/webp";
    if (starts("%PDF-"))
        return "application/pdf";
    // The length is given because a plain literal would end at its leading NUL and match
    // everything.
    if (starts(std::string_view("\0asm", 4)))
        return "application/wasm";
    if (starts("wOFF"))
        return "font/woff";
    if (starts("wOF2"))
        return "font/woff2";
    return std::nullopt;
}

} // namespace

const Entry* resolve(const Table& table, std::string_view request_path) {
    std::string_view p = request_path;
    if (!p.empty() && p.back() == '/')
        p.remove_suffix(1);
    // Decoding comes after the trailing slash is removed and before the leading one is, so an
    // escaped slash at the end stays while one at the front is dropped.
    std::string path = percent_decode(p);
    if (!path.empty() && path.front() == '/')
        path.erase(0, 1);
    if (path.empty())
        path = "index.html";
    // "/notes/" has become "notes" here and tries "/notes", "/notes.html" and "/notes/index.html",
    // in that order.
    for (const std::string& candidate : {path, path + ".html", path + "/index.html"})
        if (const Entry* e = table.find("/" + candidate))
            return e;
    tlog::debug("app_lib::assets", "Asset `{}` not found; fallback to index.html", path);
    return table.find("/index.html");
}

util::Result<std::string> decompress(const Table& table, const Entry& entry) {
    std::string out(entry.size, '\0');
    std::size_t out_size = entry.size;
    auto stored = table.stored_bytes(entry);
    auto rc = BrotliDecoderDecompress(stored.size(), stored.data(), &out_size,
                                      reinterpret_cast<std::uint8_t*>(out.data()));
    // The unpacked length must match the table's exactly; a shorter result would otherwise be
    // served with NUL bytes at its end.
    if (rc != BROTLI_DECODER_RESULT_SUCCESS || out_size != entry.size)
        return util::err(std::string("couldn't decompress ") + std::string(entry.path));
    return out;
}

std::string content_type(std::string_view path, std::string_view bytes) {
    std::string_view ext = extension(path);
    for (std::string_view fixed : {"js", "mjs", "css", "html", "svg", "woff2"})
        if (ext == fixed)
            return by_extension(ext);
    if (auto sniffed = sniff(bytes))
        return *sniffed;
    return by_extension(ext);
}

std::string page_policy(const Table& table, std::string_view base) {
    std::string policy(base);
    const std::string_view directive = "script-src";
    std::size_t pos = 0;
    // Find the directive at a directive boundary, not inside another name.
    while ((pos = policy.find(directive, pos)) != std::string::npos) {
        if (pos == 0 || policy[pos - 1] == ' ' || policy[pos - 1] == ';')
            break;
        pos += directive.size();
    }
    std::string hashes;
    for (std::string_view h : table.script_hashes) {
        hashes += ' ';
        hashes += h;
    }
    if (pos == std::string::npos)
        return policy + "; script-src" + hashes;
    std::size_t end = policy.find(';', pos);
    if (end == std::string::npos)
        end = policy.size();
    // The hashes go in at the directive's end, before its ";": "script-src 'self'; img-src *"
    // becomes "script-src 'self' 'sha256-...'; img-src *". Each hash brings its own leading space.
    policy.insert(end, hashes);
    return policy;
}

util::Result<Response> serve(const Table& table, std::string_view request_path, std::string_view base_policy) {
    const Entry* e = resolve(table, request_path);
    if (!e)
        return util::err("no index.html in the asset table");
    Response r;
    r.body = TRY(decompress(table, *e));
    // The type and the policy follow the entry that was found, not the path asked for, so an
    // unknown path that falls back to index.html is still sent as a page with its policy.
    r.mime = content_type(e->path, r.body);
    if (ends_with(e->path, ".html"))
        r.policy = page_policy(table, base_policy);
    return r;
}

} // namespace assets
