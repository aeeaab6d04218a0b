/*
 * Fetches a fixed table of files into one folder, skipping rows already on disk and keeping a file
 * once its digest and size agree with its row. A call to download either takes on the work, going
 * through the rows in table order, or waits for the outcome of the call that did. Each row streams
 * into a part file beside its final path and is renamed after the checks, so a half-written file
 * does not appear under the final name. The listeners, the active flag and the outcome are shared
 * under one mutex, which is released while files are fetched. Stopping goes through a separate
 * atomic flag.
 */
#include "voice/pack.h"

#include "config.h"
#include "log.h"
#include "net/download.h"
#include "util/files.h"
#include "util/text.h"

#include <fmt/format.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace voice::pack {

// Looked at as each piece of a body arrives, so a stop takes effect at the next piece, not while a
// connection is silent. It ends the one running download for every caller that joined it.
std::atomic<bool> CANCEL{false};

namespace {

constexpr std::string_view k_target = "app_lib::voice";

// The model's remote path differs from its local one and is spelled out; the two helpers use one
// path for both.
Table make_built_in() {
    Table t;
    const auto model = [](std::string path, std::string_view sha, std::uint64_t size) {
        return PackFile{path, path, std::string(sha), size, Source::Model};
    };
    // Size 0 marks a row without a fixed length: present accepts any length, fetch_one caps it at
    // k_unfixed_limit and run counts it as k_lexicon_nominal.
    const auto lexicon = [](std::string path, std::string_view sha) {
        return PackFile{path, path, std::string(sha), 0, Source::Lexicon};
    };
    // These rows and k_total have to change together: 325532232 for the model, 5 × 522240 for the
    // voices and 4 × 3150000 for the lexicons make 340743432.
    t.files = {
        PackFile{"model.onnx", "onnx/model.onnx", std::string(config::k_voice_sha256_model), 325532232, Source::Model},
        model("voices/af_heart.bin", config::k_voice_sha256_af_heart, 522240),
        model("voices/bf_emma.bin", config::k_voice_sha256_bf_emma, 522240),
        model("voices/bf_isabella.bin", config::k_voice_sha256_bf_isabella, 522240),
        model("voices/bm_george.bin", config::k_voice_sha256_bm_george, 522240),
        model("voices/am_michael.bin", config::k_voice_sha256_am_michael, 522240),
        lexicon("us_gold.json", config::k_voice_sha256_us_gold),
        lexicon("us_silver.json", config::k_voice_sha256_us_silver),
        lexicon("gb_gold.json", config::k_voice_sha256_gb_gold),
        lexicon("gb_silver.json", config::k_voice_sha256_gb_silver),
    };
    t.model_base = std::string(config::k_voice_model_base);
    t.lexicon_base = std::string(config::k_voice_lexicon_base);
    t.model_host = std::string(config::k_voice_model_host);
    t.file_server_domain = std::string(config::k_voice_file_domain);
    t.lexicon_host = std::string(config::k_voice_lexicon_host);
    t.net = net::from_environment();
#ifdef TUVORA_TEST_BUILD
    // End-to-end tests serve a small pack of their own from the real host names.
    if (const char* manifest = std::getenv("TUVORA_TEST_VOICE_PACK"); manifest && *manifest) {
        std::ifstream in(manifest);
        std::stringstream text;
        text << in.rdbuf();
        // With exceptions turned off, malformed text gives a discarded value. That is not an
        // object, so the rows above stay as they are.
        const auto doc = nlohmann::json::parse(text.str(), nullptr, false);
        if (doc.is_object()) {
            for (PackFile& f : t.files) {
                // Entries are looked up by local path, so the model is "model.onnx" here and not
                // "onnx/model.onnx".
                auto it = doc.find(f.local);
                if (it == doc.end() || !it->is_object())
                    continue;
                // A key that is absent keeps the row's own figure, so an entry may replace just
                // the size or just the digest.
                f.size = it->value("size", f.size);
                f.sha256 = it->value("sha256", f.sha256);
            }
        }
    }
#endif
    return t;
}

// The size a present file must have to count: the row's, or any for a row without one.
bool present(const fs::path& path, const PackFile& row) {
    // The error_code overloads keep a missing file or an unreadable folder from throwing; both
    // count as not present.
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec || !fs::is_regular_file(status))
        return false;
    if (row.size == 0)
        return true;
    const auto size = fs::file_size(path, ec);
    return !ec && size == row.size;
}

// The one running download, which a second call joins.
struct Running {
    // Guards all the fields below.
    std::mutex mutex;
    std::condition_variable done;
    // Set by the caller that takes on the work and cleared when its outcome is stored; a caller
    // that finds it set joins instead.
    bool active = false;
    std::uint64_t finished = 0; // how many downloads have ended
    // The working caller's channel first, then one for each caller that joined.
    std::vector<cmd::ChannelPtr> listeners;
    // Outcome of the latest ended download, empty on success. It changes under the same lock as
    // finished, so a woken caller sees both.
    std::optional<std::string> last_error;
};
Running& running() {
    static Running r;
    return r;
}

// Copies the list under the lock and sends after releasing it, so a slow channel does not hold up
// callers that want to join. Null channels are skipped.
void broadcast(const cmd::Json& event) {
    std::vector<cmd::ChannelPtr> listeners;
    {
        std::lock_guard lock(running().mutex);
        listeners = running().listeners;
    }
    for (const auto& l : listeners)
        if (l)
            l->send(event);
}

// The figure covers the whole pack, rows already on disk included, and is not the count for the
// current file.
void progress(std::uint64_t received) {
    cmd::Json e = cmd::Json::object();
    e["kind"] = "progress";
    e["received"] = received;
    e["total"] = k_total;
    broadcast(e);
}

// Fetches, checks and keeps one row; answers the bytes received for it.
util::Result<std::uint64_t> fetch_one(const net::Client& client, const Table& table, const fs::path& pack,
                                      const PackFile& row, std::uint64_t total_before) {
    const std::string& base = row.source == Source::Model ? table.model_base : table.lexicon_base;
    const std::string address = fmt::format("{}/{}", base, row.remote);
    if (!net::parse_url(address))
        return util::err(fmt::format("invalid address: {}", address));
    const fs::path final_path = pack / row.local;
    const fs::path part = part_path(final_path);

    enum class Problem { None, Stopped, CreateFailed, TooLarge, WriteFailed };
    // The callbacks can only answer Go or Stop, so they leave the reason here for the switch after
    // the transfer.
    Problem problem = Problem::None;
    std::string error;
    // A row with a fixed size is cut off once a single byte too many arrives; the others may grow
    // to k_unfixed_limit.
    const std::uint64_t limit = row.size ? row.size : k_unfixed_limit;
    std::uint64_t received = 0;
    std::uint64_t at_last_event = 0;
    net::PartFile file;
    net::Sha256 digest;
    net::FnSink sink(
        [&](const net::Head&) {
            if (auto opened = file.open(part); !opened.ok()) {
                problem = Problem::CreateFailed;
                error = opened.error();
                return net::Flow::Stop;
            }
            return net::Flow::Go;
        },
        [&](std::string_view piece) {
            if (CANCEL.load(std::memory_order_acquire)) {
                problem = Problem::Stopped;
                return net::Flow::Stop;
            }
            // Counted before writing, so the piece that crosses the limit does not reach the disk.
            received += piece.size();
            if (received > limit) {
                problem = Problem::TooLarge;
                return net::Flow::Stop;
            }
            // Hashing the bytes as they pass saves reading the finished file again.
            digest.update(piece);
            if (auto written = file.write(piece); !written.ok()) {
                problem = Problem::WriteFailed;
                error = written.error();
                return net::Flow::Stop;
            }
            // With pieces of 16384 bytes the sixteenth brings the count to 262144, the first value
            // above the gap, and sends an event.
            if (received - at_last_event > k_progress_gap) {
                at_last_event = received;
                progress(total_before + received);
            }
            return net::Flow::Go;
        });

    net::Follow follow;
    follow.max_redirects = k_max_redirects;
    // An empty answer means the address may be fetched, so an unreadable one needs a refusal text
    // of its own.
    follow.check = [&](std::string_view url) -> std::optional<std::string> {
        auto parts = net::parse_url(url);
        if (!parts)
            return "The voice download moved somewhere unreadable.";
        return url_ok(*parts, table);
    };
    const net::Followed got = net::get_following(client, address, follow, sink);
    using End = net::Followed::End;
    // Only End::Body goes on to the checks below; each other end returns its error here.
    switch (got.end) {
    case End::Refused:
        return util::err(got.refusal);
    case End::Unreachable:
        return util::err(fmt::format("Couldn't reach the voice download ({})",
                                     net::reason(got.sent.failed() ? got.sent.failure : net::Failure{})));
    case End::NoLocation:
        return util::err("The voice download moved and did not say where.");
    case End::TooManyRedirects:
        return util::err("The voice download redirected too many times.");
    case End::Unresolvable:
        return util::err("The voice download moved somewhere unreadable.");
    case End::Status:
        return util::err(fmt::format("The voice download answered {} for {}.", got.status, row.local));
    case End::Body:
        break;
    }

    // The sink's own reason comes before the completeness test, because a transfer it cut short
    // could otherwise be reported as a broken connection.
    switch (problem) {
    case Problem::CreateFailed:
        return util::err(fmt::format("Couldn't write the voice ({})", error));
    case Problem::Stopped:
        net::remove_quietly(part);
        return util::err("Stopped.");
    case Problem::TooLarge:
        net::remove_quietly(part);
        return util::err(fmt::format("{} was larger than expected, so it was not kept.", row.local));
    case Problem::WriteFailed:
        net::remove_quietly(part);
        return util::err(fmt::format("Couldn't write the voice ({})", error));
    case Problem::None:
        break;
    }
    // A connection that breaks off trips none of the callbacks and leaves problem at None, so it
    // is asked for separately.
    if (!got.sent.complete()) {
        net::remove_quietly(part);
        return util::err(fmt::format("The voice download broke off ({})",
                                     net::reason(got.sent.failed() ? got.sent.failure : net::Failure{})));
    }
    // An error that shows up only on finishing still ends the row here, before the rename.
    if (auto finished = file.finish(); !finished.ok()) {
        net::remove_quietly(part);
        return util::err(fmt::format("Couldn't write the voice ({})", finished.error()));
    }
    const std::string found = digest.finish();
    // An empty expected digest refuses the file instead of skipping the check, so a row added
    // without one cannot be downloaded. The length is compared only when the row fixes it.
    if (row.sha256.empty() || found != row.sha256 || (row.size && received != row.size)) {
        net::remove_quietly(part);
        tlog::warn(k_target, "voice pack: {} arrived as {} ({} bytes), expected {}", row.local, found, received,
                   row.sha256);
        return util::err(fmt::format("{} did not match what Tuvora expects, so it was not kept.", row.local));
    }
    std::error_code ec;
    // Both paths lie in the same folder. The rename also replaces a wrong-sized file that present
    // had turned down.
    fs::rename(part, final_path, ec);
    if (ec)
        return util::err(fmt::format("Couldn't write the voice ({})", util::os_error(ec.value())));
    return received;
}

// Must be called without the mutex, since progress and broadcast take it. The first row that fails
// ends the run; rows renamed before it stay and are skipped next time.
util::Result<void> run(const fs::path& app_data, const Table& table) {
    CANCEL.store(false, std::memory_order_release);
    const fs::path pack = folder(app_data);
    std::error_code ec;
    // Creating the subfolder creates the pack folder with it.
    fs::create_directories(pack / "voices", ec);
    if (ec)
        return util::err(fmt::format("Couldn't make the voice folder ({})", util::os_error(ec.value())));
    auto client = net::client_builder(table.net).read_timeout(std::chrono::seconds(60)).build();
    if (!client.ok())
        return util::err(client.error());

    // Starts from what is on disk: with the model and five voices present and no lexicon, the
    // first event says 328143432.
    std::uint64_t total = 0;
    for (const PackFile& row : table.files)
        if (present(pack / row.local, row))
            total += row.size ? row.size : k_lexicon_nominal;
    progress(total);
    for (const PackFile& row : table.files) {
        if (present(pack / row.local, row))
            continue;
        auto got = fetch_one(client.value(), table, pack, row, total);
        if (!got.ok())
            return util::err(got.error());
        total += got.value();
    }
    // The lexicons' real bytes need not add up to their nominal size, so the full figure is sent
    // outright. The done event follows on success only; a failure is told through the returned
    // error.
    progress(k_total);
    broadcast(cmd::Json{{"kind", "done"}});
    return {};
}

} // namespace

// Made once on first use, so later changes to the environment do not reach it.
const Table& built_in() {
    static const Table t = make_built_in();
    return t;
}

// remove deletes the last folder of this path and leaves the "voice" folder above it.
fs::path folder(const fs::path& app_data) {
    return app_data / "voice" / "kokoro-1.0";
}

// "us_gold.json" becomes "us_gold.json.part"; a name without an extension, such as "x", becomes
// "x.bin.part".
fs::path part_path(const fs::path& final_path) {
    std::string ext = final_path.extension().string();
    if (ext.empty())
        ext = ".bin";
    fs::path p = final_path;
    p.replace_extension(ext + ".part");
    return p;
}

bool ready(const fs::path& app_data, const Table& table) {
    const fs::path pack = folder(app_data);
    for (const PackFile& row : table.files)
        if (!present(pack / row.local, row))
            return false;
    return true;
}

// An exact, case-sensitive match. "wemi" has no row in the table; the other five each have a file
// under voices/, so a new stock voice needs both a row and an entry here.
bool is_voice(std::string_view id) {
    for (std::string_view v : {"wemi", "af_heart", "bf_emma", "bf_isabella", "bm_george", "am_michael"})
        if (id == v)
            return true;
    return false;
}

std::optional<std::string> url_ok(const net::UrlParts& url, const Table& table) {
    const std::string host = url.host.value_or("");
    const std::string refusal =
        fmt::format("The voice download was sent somewhere unexpected ({}), so it stopped.", host);
    if (url.scheme != "https")
        return refusal;
    // An address with a user or a password is refused; empty ones count as absent.
    if ((url.user && !url.user->empty()) || (url.password && !url.password->empty()))
        return refusal;
    const std::string lower = util::ascii_lower(host);
    if (lower == util::ascii_lower(table.model_host) || lower == util::ascii_lower(table.lexicon_host))
        return std::nullopt;
    // The leading dot keeps the match on whole labels: for the domain "b.test", "a.b.test" passes
    // while "ab.test" and "b.test" itself do not. An empty domain is ruled out, as the lone dot
    // would match a host that ends in one.
    const std::string domain = "." + util::ascii_lower(table.file_server_domain);
    if (!table.file_server_domain.empty() && lower.size() > domain.size() && lower.ends_with(domain))
        return std::nullopt;
    return refusal;
}

// Blocks the calling thread until there is an outcome, whether it does the work or joins. A
// joining call's own app_data and table are not used.
util::Result<void> download(const fs::path& app_data, const cmd::ChannelPtr& channel, const Table& table) {
    Running& r = running();
    std::unique_lock lock(r.mutex);
    if (r.active) {
        // Join the running download: its further events, then its outcome.
        r.listeners.push_back(channel);
        // Waits on the count and not on active: another download could set active again before
        // this thread wakes, while the count has moved for good.
        const std::uint64_t mine = r.finished;
        r.done.wait(lock, [&] { return r.finished != mine; });
        if (r.last_error)
            return util::err(*r.last_error);
        return {};
    }
    r.active = true;
    r.listeners = {channel};
    // run reports progress through this same mutex, and other callers need it to join.
    lock.unlock();

    auto outcome = run(app_data, table);

    lock.lock();
    r.active = false;
    r.listeners.clear();
    r.last_error = outcome.ok() ? std::nullopt : std::optional<std::string>(outcome.error());
    ++r.finished;
    r.done.notify_all();
    return outcome;
}

// The working caller's own channel counts too, so the answer is 1 when nobody has joined.
std::size_t waiting() {
    std::lock_guard lock(running().mutex);
    return running().active ? running().listeners.size() : 0;
}

// Takes the whole folder, part files and files that no row names included.
util::Result<void> remove(const fs::path& app_data) {
    std::error_code ec;
    fs::remove_all(folder(app_data), ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        return util::err(fmt::format("Couldn't remove the voice ({})", util::os_error(ec.value())));
    return {};
}

} // namespace voice::pack
