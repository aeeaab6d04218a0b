/*
 * Answers the tutorial_video command with the bytes of one verified video, from the kept copy when
 * it matches and by download otherwise. The command calls video(), which takes the process-wide
 * lock, tries read_cached() and only then calls download(). The download streams into a ".part"
 * file while counting and hashing, moves it into place once size and digest agree, and reads it
 * back through read_cached(). The Release inside Source carries the expected address, size and
 * digest through these steps.
 */
#include "tutorial.h"

#include "app.h"
#include "config.h"
#include "hex.h"
#include "log.h"
#include "net/download.h"
#include "net/url.h"
#include "util/fd.h"
#include "util/files.h"
#include "util/text.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace tutorial {

namespace {

constexpr std::string_view k_target = "app_lib::tutorial";
constexpr std::string_view k_unexpected = "The tutorial was sent somewhere unexpected, so it stopped.";

// The process-wide lock: whoever holds it is the only one reading, downloading or replacing the
// kept video, so two windows asking at once download once.
std::mutex& fetch_lock() {
    // A function-local static is built on first use, and C++ guarantees one construction even when
    // several threads arrive together. The mutex is not recursive, so nothing called under the
    // lock may call video() again.
    static std::mutex m;
    return m;
}

void progress(const cmd::ChannelPtr& channel, std::uint64_t received, std::uint64_t total) {
    if (!channel)
        return;
    cmd::Json message = cmd::Json::object();
    message["kind"] = "progress";
    message["received"] = received;
    message["total"] = total;
    channel->send(message);
}

// What the answer to one GET turned out to be.
struct Download {
    // The sink callbacks can only answer Go or Stop, so the reason for stopping is kept here and
    // turned into an error text after the transfer ends.
    enum class Problem { None, LengthMismatch, CreateFailed, TooLarge, WriteFailed };
    Problem problem = Problem::None;
    std::string error; // the file-system error of CreateFailed and WriteFailed
    std::uint64_t received = 0;
    std::uint64_t reported = 0;
};

// Expects the caller to hold fetch_lock(), to have made the folder and to have cleared an old part
// file. Each piece is hashed and written as it arrives, so the whole video is not held in memory
// until it is read back at the end.
util::Result<cmd::Bytes> download(const Source& source, const fs::path& video_path, const fs::path& part_path,
                                  const cmd::ChannelPtr& channel) {
    const Release& r = source.release;
    auto client = TRY(net::client_builder(source.net).read_timeout(k_read_timeout).build());

    Download d;
    net::PartFile part;
    net::Sha256 digest;
    net::FnSink sink(
        [&](const net::Head& head) {
            // A missing or unparsable length is let through, since the byte count below still
            // enforces the size. A readable length other than r.size stops here, before a file is
            // made, which is why that case has nothing to delete.
            if (auto length = head.header("Content-Length")) {
                if (auto n = net::parse_length(*length); n && *n != r.size) {
                    d.problem = Download::Problem::LengthMismatch;
                    return net::Flow::Stop;
                }
            }
            if (auto opened = part.open(part_path); !opened.ok()) {
                d.problem = Download::Problem::CreateFailed;
                d.error = opened.error();
                return net::Flow::Stop;
            }
            progress(channel, 0, r.size);
            return net::Flow::Go;
        },
        [&](std::string_view piece) {
            d.received += piece.size();
            // Checked before the piece is hashed or written, so no more than r.size bytes reach
            // the disk whatever the server sends.
            if (d.received > r.size) {
                d.problem = Download::Problem::TooLarge;
                return net::Flow::Stop;
            }
            digest.update(piece);
            if (auto written = part.write(piece); !written.ok()) {
                d.problem = Download::Problem::WriteFailed;
                d.error = written.error();
                return net::Flow::Stop;
            }
            // With pieces of 100000 bytes the first step message goes out at 300000 and the next
            // at 600000, because 500000 is only 200000 past the last report.
            if (d.received - d.reported >= k_progress_step) {
                progress(channel, d.received, r.size);
                d.reported = d.received;
            }
            return net::Flow::Go;
        });
    net::Follow follow;
    follow.max_redirects = k_max_redirects;
    follow.check = [&](std::string_view url) { return url_ok(url, r.host); };
    const net::Followed got = net::get_following(client, r.url, follow, sink);
    const net::Sent& sent = got.sent;
    using End = net::Followed::End;
    switch (got.end) {
    case End::Refused:
        return util::err(got.refusal);
    case End::Unreachable:
        return util::err(fmt::format("Couldn't reach the tutorial ({})",
                                     net::reason(sent.failed() ? sent.failure : net::Failure{})));
    case End::NoLocation:
        return util::err("The tutorial moved and did not say where.");
    case End::TooManyRedirects:
        return util::err("The tutorial redirected too many times.");
    case End::Unresolvable:
        return util::err("The tutorial moved somewhere unreadable.");
    case End::Status:
        return util::err(fmt::format("The tutorial isn't available yet ({}).", got.status));
    case End::Body:
        break;
    }

    // From here on the ".part" file may exist; nothing that failed a check stays behind.
    switch (d.problem) {
    case Download::Problem::LengthMismatch:
        return util::err("The tutorial on the site isn't the one this version of Tuvora expects.");
    case Download::Problem::CreateFailed:
        return util::err(fmt::format("Couldn't save the tutorial ({})", d.error));
    case Download::Problem::TooLarge:
        net::remove_quietly(part_path);
        return util::err("The tutorial was larger than expected, so it was not kept.");
    case Download::Problem::WriteFailed:
        net::remove_quietly(part_path);
        return util::err(fmt::format("Couldn't save the tutorial ({})", d.error));
    case Download::Problem::None:
        break;
    }
    if (!sent.complete()) {
        net::remove_quietly(part_path);
        return util::err(fmt::format("The tutorial download broke off ({})",
                                     net::reason(sent.failed() ? sent.failure : net::Failure{})));
    }
    if (auto finished = part.finish(); !finished.ok()) {
        net::remove_quietly(part_path);
        return util::err(fmt::format("Couldn't save the tutorial ({})", finished.error()));
    }
    // Sent before the digest is compared, so a message with received equal to total does not yet
    // mean the video was accepted.
    progress(channel, d.received, r.size);

    const std::string arrived = digest.finish();
    if (d.received != r.size || arrived != r.sha256) {
        net::remove_quietly(part_path);
        tlog::warn(k_target, "tutorial: arrived as {} ({} bytes), expected {} ({} bytes)", arrived,
                   d.received, r.sha256, r.size);
        return util::err("The tutorial did not match what Tuvora expects, so it was not kept.");
    }
    std::error_code ec;
    // Both paths are in one folder, so the rename replaces the old file in a single step and
    // video_path does not show a half-written download.
    fs::rename(part_path, video_path, ec);
    if (ec) {
        // The ".part" file stays; the next call clears it before it starts again.
        tlog::warn(k_target, "tutorial: could not move the finished download into place ({})",
                   util::os_error(ec.value()));
        return util::err("Couldn't save the tutorial on this computer.");
    }
    // Reads back from disk and repeats the size and digest check, so the answer is what the next
    // call will find.
    auto bytes = read_cached(video_path, r);
    if (!bytes)
        return util::err("Couldn't read the tutorial back after saving it.");
    return std::move(*bytes);
}

} // namespace

Release built_in() {
    Release r;
    r.host = std::string(config::k_site_host);
    r.file = std::string(config::k_tutorial_file);
    r.url = fmt::format("https://{}/media/{}", r.host, r.file);
    r.size = config::k_tutorial_size;
    r.sha256 = std::string(config::k_tutorial_sha256);
#ifdef TUVORA_TEST_BUILD
    // End-to-end tests serve a video of their own: "SIZE:SHA256".
    if (const char* v = std::getenv("TUVORA_TEST_TUTORIAL"); v && *v) {
        std::string_view text(v);
        if (auto colon = text.find(':'); colon != std::string_view::npos) {
            // Size and digest are replaced together or not at all: "2048:ab12" gives size 2048 and
            // digest "ab12", while a missing colon or unreadable size keeps both built-in values.
            if (auto size = net::parse_length(text.substr(0, colon))) {
                r.size = *size;
                r.sha256 = std::string(text.substr(colon + 1));
            }
        }
    }
#endif
    return r;
}

Source default_source() {
    return Source{built_in(), net::from_environment()};
}

std::string hex(std::span<const std::uint8_t> bytes) {
    // The leading :: picks the global function; without it the call would find this one and
    // recurse without end.
    return ::hex(bytes);
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    net::Sha256 d;
    d.update(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return d.finish();
}

std::optional<std::string> url_ok(std::string_view url, std::string_view host) {
    const std::string refusal(k_unexpected);
    auto u = net::parse_url(url);
    if (!u || u->scheme != "https")
        return refusal;
    if ((u->user && !u->user->empty()) || (u->password && !u->password->empty()))
        return refusal;
    // The port is compared as text: an explicit 443 passes, 8443 is refused.
    if (u->port && *u->port != "443")
        return refusal;
    if (!u->host || !util::iequals(*u->host, host))
        return refusal;
    return std::nullopt;
}

std::optional<std::string> url_ok(std::string_view url) {
    return url_ok(url, config::k_site_host);
}

std::optional<cmd::Bytes> read_cached(const fs::path& path, const Release& release) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    // A missing path or something that is not a regular file is left alone; only a regular file
    // that fails a check below is deleted.
    if (ec || !fs::is_regular_file(status))
        return std::nullopt;
    const auto size = fs::file_size(path, ec);
    if (ec)
        return std::nullopt;
    // Comparing sizes first rejects a wrong file without reading or hashing it, and makes the
    // buffer exactly release.size bytes.
    if (size != release.size) {
        net::remove_quietly(path);
        return std::nullopt;
    }
    cmd::Bytes bytes(size);
    std::ifstream in(path, std::ios::binary);
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        net::remove_quietly(path);
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(in.gcount()) != release.size || sha256_hex(bytes) != release.sha256) {
        net::remove_quietly(path);
        return std::nullopt;
    }
    return bytes;
}

util::Result<cmd::Bytes> video(App& app, const Source& source, const cmd::ChannelPtr& channel) {
    const Release& r = source.release;
    const fs::path& data = app.paths().app_data;
    if (data.empty())
        return util::err("Couldn't find Tuvora's data folder (no home folder is known)");
    const fs::path folder = data / "tutorial";
    const fs::path video_path = folder / r.file;
    const fs::path part_path = folder / (r.file + ".part");

    // Held through the whole download. A second caller waits here and then finds the finished file
    // in read_cached(), so it does not download again.
    std::lock_guard lock(fetch_lock());
    if (auto bytes = read_cached(video_path, r))
        return std::move(*bytes);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        return util::err(fmt::format("Couldn't make the tutorial folder ({})", util::os_error(ec.value())));
    // A part file can be left from a failed rename or from a process that ended midway.
    net::remove_quietly(part_path);
    // Limits only the download, since a matching kept file has already been returned. Sizes from 1
    // to 62914560 pass.
    if (r.size < 1 || r.size > k_max_size)
        return util::err("The tutorial isn't available in this version of Tuvora.");
    return download(source, video_path, part_path, channel);
}

void register_commands(cmd::Table& table, Source source) {
    table.add("tutorial_video", cmd::Mode::Async,
              [source = std::move(source)](const cmd::Args& a) -> cmd::Outcome {
                  auto channel = TRY(a.channel("onEvent"));
                  auto bytes = TRY(video(a.app(), source, channel));
                  return cmd::ok_bytes(std::move(bytes));
              });
}

} // namespace tutorial
