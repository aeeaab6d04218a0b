#include "tutorial.h"

#include "app.h"
#include "config.h"
#include "hex.h"
#include "log.h"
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
    static std::mutex m;
    return m;
}

bool visible_ascii(std::string_view text) {
    for (unsigned char c : text)
        if (c != '\t' && (c < 0x20 || c > 0x7e))
            return false;
    return true;
}

struct DigestDeleter {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

class Sha256 {
  public:
    Sha256() : m_ctx(EVP_MD_CTX_new()) {
        if (!m_ctx || EVP_DigestInit_ex(m_ctx.get(), EVP_sha256(), nullptr) != 1)
            std::abort();
    }
    void update(std::string_view bytes) { EVP_DigestUpdate(m_ctx.get(), bytes.data(), bytes.size()); }
    std::string finish() {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        EVP_DigestFinal_ex(m_ctx.get(), out, &len);
        return ::hex(std::span<const std::uint8_t>(out, len));
    }

  private:
    std::unique_ptr<EVP_MD_CTX, DigestDeleter> m_ctx;
};

// The ".part" file being written.
class PartFile {
  public:
    util::Result<void> open(const fs::path& path) {
        m_fd.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (m_fd.get() < 0)
            return util::err(util::os_error(errno));
        return {};
    }
    bool is_open() const { return m_fd.get() >= 0; }
    util::Result<void> write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(m_fd.get(), bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return util::err(util::os_error(errno));
            if (n == 0)
                return util::err("failed to write whole buffer");
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return {};
    }
    util::Result<void> finish() {
        if (::fsync(m_fd.get()) != 0) {
            const int e = errno;
            m_fd.reset();
            return util::err(util::os_error(e));
        }
        if (::close(m_fd.release()) != 0)
            return util::err(util::os_error(errno));
        return {};
    }
  private:
    util::Fd m_fd;
};

void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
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
    enum class Problem { None, LengthMismatch, CreateFailed, TooLarge, WriteFailed };
    int status = 0;
    std::optional<std::string> location; // of a 3xx answer, when readable
    bool location_unreadable = false;
    Problem problem = Problem::None;
    std::string error; // the file-system error of CreateFailed and WriteFailed
    std::uint64_t received = 0;
    std::uint64_t reported = 0;
};

util::Result<cmd::Bytes> download(const Source& source, const fs::path& video_path, const fs::path& part_path,
                                  const cmd::ChannelPtr& channel) {
    const Release& r = source.release;
    auto client = TRY(net::client_builder(source.net).read_timeout(k_read_timeout).build());

    std::string current = r.url;
    int redirects = 0;
    for (;;) {
        if (auto refusal = url_ok(current, r.host))
            return util::err(*refusal);

        Download d;
        PartFile part;
        Sha256 digest;
        net::FnSink sink(
            [&](const net::Head& head) {
                d.status = head.status;
                if (head.status >= 300 && head.status <= 399) {
                    auto location = head.header("Location");
                    if (location && visible_ascii(*location))
                        d.location = std::string(*location);
                    else
                        d.location_unreadable = location.has_value();
                    return net::Flow::Stop;
                }
                if (head.status < 200 || head.status > 299)
                    return net::Flow::Stop;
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
                if (d.received - d.reported >= k_progress_step) {
                    progress(channel, d.received, r.size);
                    d.reported = d.received;
                }
                return net::Flow::Go;
            });
        net::Request request;
        request.url = current;
        const net::Sent sent = client.send(request, sink);

        if (d.status == 0)
            return util::err(fmt::format("Couldn't reach the tutorial ({})",
                                         net::reason(sent.failed() ? sent.failure : net::Failure{})));
        if (d.status >= 300 && d.status <= 399) {
            if (!d.location)
                return util::err("The tutorial moved and did not say where.");
            if (++redirects > k_max_redirects)
                return util::err("The tutorial redirected too many times.");
            auto next = net::resolve_url(current, *d.location);
            if (!next)
                return util::err("The tutorial moved somewhere unreadable.");
            current = std::move(next->text);
            continue;
        }
        if (d.status < 200 || d.status > 299)
            return util::err(fmt::format("The tutorial isn't available yet ({}).", d.status));

        // From here on the ".part" file may exist; nothing that failed a check stays behind.
        switch (d.problem) {
        case Download::Problem::LengthMismatch:
            return util::err("The tutorial on the site isn't the one this version of Tuvora expects.");
        case Download::Problem::CreateFailed:
            return util::err(fmt::format("Couldn't save the tutorial ({})", d.error));
        case Download::Problem::TooLarge:
            remove_quietly(part_path);
            return util::err("The tutorial was larger than expected, so it was not kept.");
        case Download::Problem::WriteFailed:
            remove_quietly(part_path);
            return util::err(fmt::format("Couldn't save the tutorial ({})", d.error));
        case Download::Problem::None:
            break;
        }
        if (!sent.complete()) {
            remove_quietly(part_path);
            return util::err(fmt::format("The tutorial download broke off ({})",
                                         net::reason(sent.failed() ? sent.failure : net::Failure{})));
        }
        if (auto finished = part.finish(); !finished.ok()) {
            remove_quietly(part_path);
            return util::err(fmt::format("Couldn't save the tutorial ({})", finished.error()));
        }
        progress(channel, d.received, r.size);

        const std::string arrived = digest.finish();
        if (d.received != r.size || arrived != r.sha256) {
            remove_quietly(part_path);
            tlog::warn(k_target, "tutorial: arrived as {} ({} bytes), expected {} ({} bytes)", arrived,
                       d.received, r.sha256, r.size);
            return util::err("The tutorial did not match what Tuvora expects, so it was not kept.");
        }
        std::error_code ec;
        fs::rename(part_path, video_path, ec);
        if (ec) {
            // The ".part" file stays; the next call clears it before it starts again.
            tlog::warn(k_target, "tutorial: could not move the finished download into place ({})",
                       util::os_error(ec.value()));
            return util::err("Couldn't save the tutorial on this computer.");
        }
        auto bytes = read_cached(video_path, r);
        if (!bytes)
            return util::err("Couldn't read the tutorial back after saving it.");
        return std::move(*bytes);
    }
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
    return ::hex(bytes);
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    Sha256 d;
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
    if (ec || !fs::is_regular_file(status))
        return std::nullopt;
    const auto size = fs::file_size(path, ec);
    if (ec)
        return std::nullopt;
    if (size != release.size) {
        remove_quietly(path);
        return std::nullopt;
    }
    cmd::Bytes bytes(size);
    std::ifstream in(path, std::ios::binary);
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        remove_quietly(path);
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(in.gcount()) != release.size || sha256_hex(bytes) != release.sha256) {
        remove_quietly(path);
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

    std::lock_guard lock(fetch_lock());
    if (auto bytes = read_cached(video_path, r))
        return std::move(*bytes);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        return util::err(fmt::format("Couldn't make the tutorial folder ({})", util::os_error(ec.value())));
    remove_quietly(part_path);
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
