// Canvas: the native side of the student's Canvas site. The page never holds the Canvas token or a
// file's signed address; it names an API path or a file, and this module adds the configured site and
// the token from the keyring, sends the request and hands back what came back, or fetches the file
// into a folder of the notes folder (or the application data folder).
//
// It also holds the one gate every native writer passes an output folder through: the Canvas file
// download, the PDF conversion and the notch's file drops all name a destination that came from the
// page; nothing is created until the destination is known to lie inside a folder the caller allows.
#pragma once

#include "commands.h"
#include "net.h"
#include "secrets.h"
#include "util/result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace canvas {

// The one refusal, whatever the roots were.
inline constexpr std::string_view k_outside_roots =
    "Download destination must be inside your notes folder or the app data folder";

// Turns `dest` into the canonical path of an existing directory inside one of `roots`, creating the
// missing plain-named directories on the way, or refuses. Roots that do not resolve are ignored.
// Only a failure to create the directories says why ("Couldn't create the download folder (...)");
// every other failure is k_outside_roots. Blocking; keeps no state.
util::Result<std::filesystem::path> confine_dest(const std::filesystem::path& dest,
                                                 std::span<const std::filesystem::path> roots);

// ---- The proxy

inline constexpr net::Duration k_request_limit = std::chrono::seconds(25);
// The answer's body as a string, when it is not JSON, is cut to this many characters.
inline constexpr std::size_t k_text_body_chars = 2000;

// A validated Canvas site: "https://" and a Canvas host (with a port when the setting gave one).
struct BaseUrl {
    std::string origin;
    std::string host; // lower case
};

// The canvasBaseUrl setting, trimmed: https, no user name or password, no query or fragment, no path
// beyond "/", and a host that passes allowed_canvas_host. Else "Invalid Canvas base URL in Settings".
util::Result<BaseUrl> parse_base_url(std::string_view text);

// One of the Canvas sites of the built-in table, or a subdomain of the vendor's hosted domain or of the
// default university's domain; ASCII case ignored. The empty host is none.
bool allowed_canvas_host(std::string_view host);

using QueryPair = std::pair<std::string, std::string>;

// The request URL for an API path under "/api/v1/" and query pairs (form-encoded, in order), on the
// base's host; else "Invalid Canvas API path". A path is refused when any of its segments, once
// percent-decoded, is "..", or holds "/", "\" or NUL, since the server would decode it and leave the
// API with the token attached.
util::Result<std::string> build_url(const BaseUrl& base, std::string_view path, std::span<const QueryPair> query);

// The answer of canvas_request: {"status", "body", "link"} in that order.
struct CanvasResponse {
    std::uint16_t status = 0;
    cmd::Json body;
    std::optional<std::string> link;
};
cmd::Json to_json(const CanvasResponse& r);

// The first header of that name when every byte of it is visible ASCII or a tab; none otherwise.
std::optional<std::string> header_str(const net::Head& head, std::string_view name);

// Shapes a received body: a leading "while(1);" guard dropped, then parsed as JSON. A body that is not
// JSON fails a 2xx answer ("Canvas returned non-JSON for {path}") and becomes, for any other status, a
// string of its first 2000 characters. Bytes that are not UTF-8 read as U+FFFD, so every answer can be
// written back as JSON.
util::Result<CanvasResponse> into_response(std::uint16_t status, std::optional<std::string> link,
                                           std::string_view path, std::string_view body);

// One GET of the Canvas API with the token, within 25 s. A non-2xx status is an answer, not an error.
util::Result<CanvasResponse> request(const BaseUrl& base, const std::string& token, std::string_view method,
                                     std::string_view path, std::span<const QueryPair> query,
                                     const net::Options& options = net::from_environment());

// ---- The file download

inline constexpr std::uint64_t k_max_file_bytes = 209715200; // 200 MiB; the cap itself is allowed
inline constexpr int k_max_redirects = 5;
inline constexpr net::Duration k_read_gap = std::chrono::seconds(25);

// Where a download reaches the network, and its size cap (tests lower it).
struct Fetch {
    net::Options net = net::from_environment();
    std::uint64_t max_bytes = k_max_file_bytes;
};

// The answer of canvas_download: {"path", "bytes", "content_type"} in that order.
struct DownloadResult {
    std::string path;
    std::uint64_t bytes = 0;
    std::string content_type;
};
cmd::Json to_json(const DownloadResult& r);

// The Canvas site's own host, or a Canvas host, or a subdomain of one of the file-host domains of the
// built-in table; ASCII case ignored.
bool allowed_download_host(std::string_view host, std::string_view canvas_host);

// Nothing when the address may be fetched: https, no user name or password, an allowed download host.
// Else "Canvas sent a download link to an unexpected host", naming the host when there is one.
util::Result<void> download_url_ok(std::string_view url, std::string_view canvas_host);

// A file name safe in any folder: no control characters or slashes, no runs of dots, no dots or white
// space at either end, at most 150 bytes (keeping a short extension), no device name of other systems;
// "file-{id}" when nothing is left.
std::string sanitize_filename(std::string_view name, std::uint64_t file_id);

// k_outside_roots when `path` is a symbolic link or a directory (the link itself, not followed).
util::Result<void> refuse_symlink_or_dir(const std::filesystem::path& path);

// Fetches file `file_id` into `dest_dir` (confined to `roots`) under `filename` or Canvas's display
// name. Concurrent downloads to one final path take turns, so each ends with a whole file.
util::Result<DownloadResult> download(const BaseUrl& base, const std::string& token, std::uint64_t file_id,
                                      const std::filesystem::path& dest_dir,
                                      const std::optional<std::string>& filename,
                                      std::span<const std::filesystem::path> roots, const Fetch& fetch = Fetch{});

// canvas_request and canvas_download.
void register_commands(cmd::Table& table, secrets::Keyring& keyring, Fetch fetch = Fetch{});

} // namespace canvas
