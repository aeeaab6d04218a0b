/*
 * Finds, downloads and installs a newer release. The check command asks the configured endpoints
 * in turn, stores a release it finds in Handles and gives out its id; the install command trades
 * that id for the stored release. The archive is streamed to a temporary file beside the install
 * folder, verified against its signature, unpacked into a staging folder, inspected and then
 * swapped into place. Both kinds of request run through get, which follows redirects and reports
 * how the last request ended. Leftover objects clean up the temporary paths on success and failure
 * alike.
 */
#include "updater/updater.h"

#include "config.h"
#include "log.h"
#include "updater/archive.h"
#include "updater/minisign.h"
#include "util/files.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace updater {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view k_target = "app_lib::updater";
// The size is also spelled out in check_endpoint's error text, as the archive limit is in
// download_and_install's; change them together.
constexpr std::size_t k_max_manifest = 1 << 20;
constexpr std::uint64_t k_max_archive = 2ull << 30;
// Counts the redirects followed, so one call to get sends at most six requests.
constexpr int k_max_redirects = 5;
constexpr net::Duration k_read_gap = std::chrono::seconds(30);
// Progress messages are gathered into steps of this size; the last step is sent before "Finished".
constexpr std::uint64_t k_progress_step = 64 * 1024;

struct UrlFree {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// `location` resolved against `base`, relative forms included.
std::optional<std::string> resolve(const std::string& base, const std::string& location) {
    // Setting the URL a second time makes libcurl resolve it against the one already held: with a
    // base path of /rel/latest.json, the location "v2/a.json" becomes /rel/v2/a.json. An absolute
    // location replaces the base.
    std::unique_ptr<CURLU, UrlFree> u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(u.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    char* text = nullptr;
    if (curl_url_get(u.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || !text)
        return std::nullopt;
    std::string out(text);
    // libcurl allocated this text, so it is copied into `out` and then given back through
    // curl_free.
    curl_free(text);
    return out;
}

// Describes the last request of a chain. Status 0 means that no answer head arrived.
// `redirect_loop` covers too many redirects as well as a location that could not be resolved.
struct Answer {
    int status = 0;
    net::Sent sent;
    bool redirect_loop = false;
};

// A GET that follows redirects (HTTPS only, like every request). The final answer's head goes to
// `on_head` when it is a success, and its body to `on_piece`.
Answer get(const net::Client& client, std::string url, const std::function<net::Flow(const net::Head&)>& on_head,
           const std::function<net::Flow(std::string_view)>& on_piece) {
    for (int hop = 0;; ++hop) {
        // Both are new for each hop, so a status or location from an earlier redirect cannot leak
        // into the final answer.
        Answer a;
        std::optional<std::string> location;
        net::FnSink sink(
            [&](const net::Head& h) {
                a.status = h.status;
                if (h.status >= 300 && h.status <= 399) {
                    if (auto l = h.header("Location"))
                        location = std::string(*l);
                    // Stops at the head, so that a redirect page's body is not taken for part of
                    // the manifest or archive. Other non-success answers below stop for the same
                    // reason.
                    return net::Flow::Stop;
                }
                if (h.status < 200 || h.status > 299)
                    return net::Flow::Stop;
                return on_head(h);
            },
            on_piece);
        net::Request request;
        request.url = url;
        a.sent = client.send(request, sink);
        // A 3xx without a Location falls through and is returned with its status, which callers
        // report as a failed request.
        if (a.status >= 300 && a.status <= 399 && location) {
            auto next = resolve(url, *location);
            // Hops 0 to 4 may move on; a redirect at hop 5 ends the chain. The location is
            // resolved against the address of the current hop, not the first one.
            if (next && hop < k_max_redirects) {
                url = std::move(*next);
                continue;
            }
            a.redirect_loop = true;
        }
        return a;
    }
}

std::string why(const Answer& a) {
    // Comes first because the transfer itself need not have failed when the chain was given up;
    // `sent` would then hold no useful reason.
    if (a.redirect_loop)
        return "too many redirects";
    return net::reason(a.sent.failed() ? a.sent.failure : net::Failure{});
}

util::Result<std::optional<Release>> check_endpoint(const Settings& settings, const std::string& endpoint,
                                                    net::Duration timeout, std::string_view current) {
    if (!endpoint.starts_with("https://"))
        return util::err(fmt::format("the update endpoint {} does not use a secure protocol (https)", endpoint));
    auto client = net::client(timeout, settings.net);
    if (!client.ok())
        return util::err(fmt::format("could not fetch the update manifest: {}", client.error()));
    std::string body;
    bool too_big = false;
    Answer a = get(
        *client, endpoint, [](const net::Head&) { return net::Flow::Go; },
        [&](std::string_view piece) {
            // Tested before appending, so `body` never grows past the limit. Exactly 1,048,576
            // bytes still pass.
            if (body.size() + piece.size() > k_max_manifest) {
                too_big = true;
                return net::Flow::Stop;
            }
            body.append(piece);
            return net::Flow::Go;
        });
    // The order of these tests picks the message. A missing answer comes before the status, and
    // `too_big` before complete(), since a transfer cut off by the callback above should be
    // reported by its size.
    if (a.status == 0 || a.redirect_loop)
        return util::err(fmt::format("could not fetch the update manifest: {}", why(a)));
    // 204 also lies in the success range but brings no body, so it must be handled before
    // parse_manifest would refuse the empty text.
    if (a.status == 204) // the server's way of saying there is nothing newer
        return std::optional<Release>{};
    if (a.status < 200 || a.status > 299)
        return util::err(fmt::format("could not fetch a valid release JSON from the update server (status {})", a.status));
    if (too_big)
        return util::err("could not fetch a valid release JSON from the update server (larger than 1 MiB)");
    if (!a.sent.complete())
        return util::err(fmt::format("could not fetch the update manifest: {}", why(a)));
    auto manifest = TRY(parse_manifest(body));
    // No platform is passed, so newer_release uses the key this build was compiled for.
    return newer_release(manifest, current);
}

// Removes a file or folder when it goes out of scope, whatever happened.
struct Leftover {
    // An empty path means there is nothing to remove.
    fs::path path;
    ~Leftover() {
        // The error_code form keeps the destructor from throwing on a file system error; a path
        // that cannot be removed is left behind silently.
        std::error_code ec;
        if (!path.empty())
            fs::remove_all(path, ec);
    }
};

} // namespace

// Entries of the wrong type are skipped without an error. A broken section therefore shows up
// later, as check's complaint about missing endpoints or as a public key that does not parse.
Settings Settings::from_config(const nlohmann::json& section) {
    Settings s;
    if (section.is_object()) {
        if (auto it = section.find("endpoints"); it != section.end() && it->is_array())
            for (const auto& e : *it)
                if (e.is_string())
                    s.endpoints.push_back(e.get<std::string>());
        if (auto it = section.find("pubkey"); it != section.end() && it->is_string())
            s.pubkey = it->get<std::string>();
    }
#ifdef TUVORA_TEST_BUILD
    // End-to-end tests serve their own manifest, signed with a key they make.
    if (const char* v = std::getenv("TUVORA_TEST_UPDATE_ENDPOINT"); v && *v)
        s.endpoints = {v};
    if (const char* v = std::getenv("TUVORA_TEST_UPDATE_PUBKEY"); v && *v)
        s.pubkey = v;
#endif
    s.net = net::from_environment();
    return s;
}

// The first endpoint that answers properly decides, even when its answer is "nothing newer"; later
// ones are tried only after a failure. `timeout` is handed to each attempt anew, so several dead
// endpoints add up.
util::Result<std::optional<Release>> check(const Settings& settings, net::Duration timeout,
                                           std::string_view current_version) {
    if (settings.endpoints.empty())
        return util::err("the updater does not have any endpoints set");
    std::optional<util::Error> last;
    for (const auto& endpoint : settings.endpoints) {
        auto r = check_endpoint(settings, endpoint, timeout, current_version);
        if (r.ok())
            return r;
        tlog::warn(k_target, "update check at {} failed: {}", endpoint, r.error());
        last = std::move(r).take_error();
    }
    // `last` is set here: the list is not empty, and each pass either returned or stored its
    // error.
    return *last;
}

// Blocks until the release is installed or has failed. The `folder` itself is not touched until
// install_archive's final swap.
util::Result<void> download_and_install(const Settings& settings, const Release& release, const fs::path& folder,
                                        const Progress& progress, const install::RenameFn& rename) {
    // Both keys are read before the download, so a broken key or signature costs no bytes.
    TRY_VOID(minisign::parse_public_key(settings.pubkey));
    // The parsed values are dropped, and install_archive parses both texts again when it needs
    // them.
    TRY_VOID(minisign::parse_signature(release.signature));

    // For a folder named Tuvora and process 42 this is ".Tuvora.download-42", so two processes do
    // not write to the same file. Declared before `out`, it is destroyed after it, once the stream
    // has been closed.
    Leftover file{folder.parent_path() / fmt::format(".{}.download-{}", folder.filename().string(), ::getpid())};
    std::ofstream out(file.path, std::ios::binary | std::ios::trunc);
    if (!out) {
        // errno is read first, before building the message can overwrite it.
        std::error_code ec(errno, std::system_category());
        return util::err(fmt::format("could not install the update: its download cannot be written beside {} ({})",
                                     folder.string(), util::os_error(ec)));
    }
    auto client = net::client_builder(settings.net).read_timeout(k_read_gap).build();
    if (!client.ok())
        return util::err(fmt::format("could not fetch the update archive: {}", client.error()));

    // `received` is the running total held against the limit; `pending` is the part not yet
    // reported as progress.
    std::uint64_t received = 0, pending = 0;
    bool too_big = false, write_failed = false;
    Answer a = get(
        *client, release.url,
        [&](const net::Head& h) {
            // The header is optional and is only the server's claim. It allows an early refusal,
            // but the bytes are counted again as they arrive.
            std::optional<std::uint64_t> length;
            if (auto text = h.header("Content-Length"))
                length = net::parse_length(*text);
            if (length && *length > k_max_archive) {
                too_big = true;
                return net::Flow::Stop;
            }
            // Runs for a successful final answer only, so redirects and error pages announce no
            // start.
            if (progress.started)
                progress.started(length);
            return net::Flow::Go;
        },
        [&](std::string_view piece) {
            received += piece.size();
            if (received > k_max_archive) {
                too_big = true;
                return net::Flow::Stop;
            }
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            if (!out) {
                write_failed = true;
                return net::Flow::Stop;
            }
            pending += piece.size();
            // Pieces are added up until they reach the step: three of 30,000 bytes go out as one
            // message of 90,000.
            if (pending >= k_progress_step && progress.chunk) {
                progress.chunk(pending);
                pending = 0;
            }
            return net::Flow::Go;
        });
    // Reports the remainder below one step, so the chunk sizes add up to the bytes written. This
    // also happens when the transfer broke off.
    if (pending > 0 && progress.chunk)
        progress.chunk(pending);
    if (a.status == 0 || a.redirect_loop)
        return util::err(fmt::format("could not fetch the update archive: {}", why(a)));
    if (a.status < 200 || a.status > 299)
        return util::err(fmt::format("could not fetch the update archive (status {})", a.status));
    // Both flags are looked at before complete(), because those transfers were stopped here and
    // the flag knows the cause.
    if (too_big)
        return util::err("could not fetch the update archive: it is larger than 2 GiB");
    if (write_failed)
        return util::err(fmt::format("could not install the update: its download could not be written beside {}",
                                     folder.string()));
    if (!a.sent.complete())
        return util::err(fmt::format("could not fetch the update archive: {}", why(a)));
    // Closing flushes buffered bytes, so a full disk may show up only now. It must also happen
    // before install_archive reads the file through its own stream.
    out.close();
    if (!out)
        return util::err(fmt::format("could not install the update: its download could not be written beside {}",
                                     folder.string()));
    // Tells that the download is done, not the installation: verifying, unpacking and swapping are
    // still to come and can fail.
    if (progress.finished)
        progress.finished();
    return install_archive(file.path, release.signature, settings.pubkey, folder, rename);
}

// Nothing is unpacked before the signature over the whole archive has been verified, and `folder`
// keeps its contents until every check on the unpacked copy has passed.
util::Result<void> install_archive(const fs::path& archive, const std::string& signature, const std::string& pubkey,
                                   const fs::path& folder, const install::RenameFn& rename) {
    auto key = TRY(minisign::parse_public_key(pubkey));
    auto sig = TRY(minisign::parse_signature(signature));
    TRY_VOID(minisign::verify_file(key, sig, archive));

    // Unpacked beside the install folder, so the swap is a rename within one folder.
    Leftover root{folder.parent_path() / install::staging_name(folder.filename().string())};
    std::error_code ec;
    // Clears what an earlier, interrupted run may have left under this name; stale entries would
    // otherwise mix with the new ones and upset the count below.
    fs::remove_all(root.path, ec);
    TRY_VOID(unpack_tar_gz(archive, root.path));

    // The archive holds one folder: the new install folder.
    std::optional<fs::path> top;
    int entries = 0;
    for (const auto& e : fs::directory_iterator(root.path, ec)) {
        // Files count as well, so a stray file beside the folder is refused. If the staging folder
        // cannot be opened the loop does not run, and the zero count fails the same test.
        ++entries;
        if (e.is_directory(ec))
            top = e.path();
    }
    if (entries != 1 || !top)
        return util::err("the install folder was not found in the archive");
    if (!fs::is_regular_file(*top / install::k_program_name, ec))
        return util::err("the program was not found in the archive");
    // A valid signature tells who signed the archive, not which program it holds, so the
    // identifier in the unpacked folder must match this program's.
    auto id = install::desktop_value(*top, install::k_identifier_key);
    if (!id || *id != config::k_identifier)
        return util::err("the install folder in the archive is not Tuvora's");

    // The failed step picks the message: either the running copy could not be moved aside, or the
    // new one could not take its place.
    if (auto failure = install::swap_into_place(*top, folder, rename)) {
        if (failure->step == install::SwapFailure::Step::SetAside)
            return util::err(fmt::format("could not install the update: the running copy could not be set aside ({})",
                                         util::os_error(failure->error)));
        return util::err(fmt::format("could not install the update: the new copy could not be put in place ({}); "
                                     "the running copy was kept",
                                     util::os_error(failure->error)));
    }
    return {};
}

std::uint64_t Handles::add(Release release) {
    std::uint64_t rid = m_next_id();
    m_releases.with([&](auto& m) { m[rid] = std::move(release); });
    return rid;
}

// Hands out a copy, so a download in progress keeps its release even if the id is closed
// meanwhile.
std::optional<Release> Handles::get(std::uint64_t rid) const {
    return m_releases.with([&](const auto& m) -> std::optional<Release> {
        auto it = m.find(rid);
        if (it == m.end())
            return std::nullopt;
        return it->second;
    });
}

void Handles::close(std::uint64_t rid) {
    // Erasing by key does nothing for an id that is not held, so closing twice is harmless.
    m_releases.with([&](auto& m) { m.erase(rid); });
}

// The handlers run long after this function returns, so each keeps its own copy of `ctx`.
void register_plugin(cmd::Table& t, PluginContext ctx) {
    t.add("plugin:updater|check", cmd::Mode::Async, [ctx](const cmd::Args& a) -> cmd::Outcome {
        auto timeout = TRY(a.opt<std::uint64_t>("timeout")).value_or(0);
        // A timeout that is absent or 0 becomes 30000.
        auto found = check(ctx.settings(), net::Duration(timeout > 0 ? timeout : 30000), ctx.current_version());
        if (!found.ok())
            return cmd::fail(found.error());
        // Success without a value is how the caller learns that there is nothing newer.
        if (!*found)
            return cmd::ok();
        const Release& r = **found;
        cmd::Json answer = cmd::Json::object();
        // The answer carries the id and the texts to show, but not the url or signature. The
        // install command takes those from the stored release, so the caller cannot supply its
        // own.
        answer["rid"] = ctx.handles->add(r);
        answer["version"] = r.version;
        answer["currentVersion"] = r.current_version;
        answer["body"] = r.notes;
        return cmd::ok(std::move(answer));
    });
    t.add("plugin:updater|download_and_install", cmd::Mode::Async, [ctx](const cmd::Args& a) -> cmd::Outcome {
        auto rid = TRY(a.req<std::uint64_t>("rid"));
        auto channel = TRY(a.channel("onEvent"));
        auto release = ctx.handles->get(rid);
        if (!release)
            return cmd::fail("the update handle is no longer valid; check for updates again");
        // Settled before any download starts, since without an install folder there would be
        // nothing to swap.
        auto here = ctx.locate();
        if (!here.folder)
            return cmd::fail("this copy of Tuvora does not run from an install folder, so the update has nothing to "
                             "install over");
        Progress progress;
        progress.started = [channel](std::optional<std::uint64_t> length) {
            cmd::Json data = cmd::Json::object();
            // An unknown length is sent as null, so the field is present either way.
            data["contentLength"] = length ? cmd::Json(*length) : cmd::Json(nullptr);
            channel->send({{"event", "Started"}, {"data", data}});
        };
        progress.chunk = [channel](std::uint64_t n) {
            channel->send({{"event", "Progress"}, {"data", {{"chunkLength", n}}}});
        };
        progress.finished = [channel] { channel->send({{"event", "Finished"}}); };
        // The events report the download only; whether the installation worked is told by this
        // command's own result.
        auto done = download_and_install(ctx.settings(), *release, *here.folder, progress);
        if (!done.ok()) {
            tlog::warn(k_target, "update to {} failed: {}", release->version, done.error());
            return cmd::fail(done.error());
        }
        tlog::info(k_target, "installed {} into {}", release->version, here.folder->string());
        return cmd::ok();
    });
}

} // namespace updater
