#include "updater/minisign.h"
#include "updater/updater.h"
#include "support/temp_dir.h"
#include "support/test_app.h"
#include "support/tls_server.h"
#include "update/tarball.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr const char* k_host = "tuvora.test";

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Bytes that do not compress, so the archive is large enough to arrive in several pieces.
std::string noise(std::size_t n) {
    std::string out(n, '\0');
    std::uint32_t x = 2463534242u;
    for (auto& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return out;
}

std::string desktop(std::string_view id, std::string_view version) {
    return fmt::format("[Desktop Entry]\nType=Application\nName=Tuvora\nExec=tuvora\nX-Tuvora-Identifier={}\n"
                       "X-Tuvora-Version={}\n",
                       id, version);
}

std::string release_archive(const std::string& marker, std::string_view id = "com.marvosten.tuvora") {
    return tarball::tar({
        {"Tuvora/", "", '5', 0755},
        {"Tuvora/tuvora", "#!/bin/sh\nexit 0\n", '0', 0755},
        {"Tuvora/tuvora.desktop", desktop(id, "0.9.11"), '0', 0644},
        {"Tuvora/share/marker.txt", marker, '0', 0644},
        {"Tuvora/lib/noise.bin", noise(300000), '0', 0644},
    });
}

struct RecordingChannel : cmd::Channel {
    std::vector<cmd::Json> messages;
    void send(const cmd::Json& m) override { messages.push_back(m); }
};

// A release site on loopback HTTPS, an install folder in a temporary folder, and the updater's
// commands in a table of their own.
struct Site {
    TempDir t;
    minisign::KeyPair key = minisign::generate();
    testtls::Pki pki{{k_host}};
    testtls::Server server{pki};
    std::string manifest;
    int manifest_status = 200;
    std::string archive;
    fs::path folder;
    std::string current = "0.9.10";
    updater::Settings settings;
    cmd::Table table;
    TestApp app;
    std::uint64_t next_id = 1;
    std::shared_ptr<updater::Handles> handles =
        std::make_shared<updater::Handles>([this] { return next_id++; });
    bool unbundled = false;

    Site() {
        folder = t.path() / "Applications/Tuvora";
        t.write("Applications/Tuvora/tuvora", "#!/bin/sh\nexit 0\n");
        t.write("Applications/Tuvora/tuvora.desktop", desktop("com.marvosten.tuvora", "0.9.10"));
        t.write("Applications/Tuvora/share/marker.txt", "old");
        server.http.Get("/latest.json", [this](const httplib::Request&, httplib::Response& res) {
            res.status = manifest_status;
            res.set_content(manifest, "application/json");
        });
        server.http.Get("/Tuvora.tar.gz", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(archive, "application/gzip");
        });
        server.http.Get("/moved/Tuvora.tar.gz",
                        [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/Tuvora.tar.gz"); });
        server.start();
        settings.endpoints = {fmt::format("https://{}/latest.json", k_host)};
        settings.pubkey = minisign::public_key_line(key.public_key);
        settings.net.roots_pem = pki.ca_pem;
        settings.net.connect_to = {server.route(k_host)};
        updater::PluginContext ctx;
        ctx.handles = handles;
        ctx.settings = [this] { return settings; };
        ctx.locate = [this] {
            install::Located l;
            if (!unbundled)
                l.folder = folder;
            return l;
        };
        ctx.current_version = [this] { return current; };
        updater::register_plugin(table, std::move(ctx));
    }

    // Publishes `tar` (gzip-compressed) with a signature by `signer`; `served` replaces the bytes on
    // the wire when set, as a tampered mirror would.
    void publish(const std::string& tar, const minisign::SecretKey& signer, std::optional<std::string> served = {},
                 const std::string& path = "/Tuvora.tar.gz") {
        tarball::write_gz(t.path() / "release.tar.gz", tar);
        std::string bytes = slurp(t.path() / "release.tar.gz");
        std::string sig = minisign::sign(signer, bytes, "timestamp:1740819600\tfile:Tuvora.tar.gz");
        archive = served.value_or(bytes);
        nlohmann::json m = {{"version", "0.9.11"},
                            {"notes", "Flash cards remember where you stopped."},
                            {"platforms",
                             {{updater::platform_key(),
                               {{"url", fmt::format("https://{}{}", k_host, path)}, {"signature", sig}}}}}};
        manifest = m.dump();
        fs::remove(t.path() / "release.tar.gz");
    }

    CallResult invoke(const std::string& name, cmd::Json args, std::shared_ptr<RecordingChannel> channel = nullptr) {
        CallResult out;
        cmd::Call c;
        c.name = name;
        c.payload = std::move(args);
        c.caller = "main";
        c.app = &app;
        c.open_channel = [channel](std::uint64_t) -> cmd::ChannelPtr { return channel; };
        cmd::Reply reply([&out](cmd::Outcome o) { out.outcome = std::move(o); });
        out.handled = table.dispatch(std::move(c), reply);
        return out;
    }

    cmd::Json check() {
        auto r = invoke("plugin:updater|check", {{"timeout", 10000u}});
        EXPECT_TRUE(r.ok()) << r.error();
        return r.json();
    }
};

cmd::Json channel_arg() { return {{"__channel", 1u}}; }

} // namespace

TEST(Updater, CheckAnswersTheNewerReleaseOrNull) {
    Site site;
    site.publish(release_archive("new"), site.key.secret_key);
    auto found = site.check();
    EXPECT_EQ(found.dump(), R"({"rid":1,"version":"0.9.11","currentVersion":"0.9.10",)"
                            R"("body":"Flash cards remember where you stopped."})");
    site.current = "0.9.11";
    EXPECT_TRUE(site.check().is_null());
    site.manifest_status = 204;
    site.current = "0.9.10";
    EXPECT_TRUE(site.check().is_null());
}

TEST(Updater, AGoodUpdateReplacesTheInstallFolderAndReportsItsProgress) {
    Site site;
    site.publish(release_archive("new"), site.key.secret_key);
    auto rid = site.check()["rid"];
    auto events = std::make_shared<RecordingChannel>();
    auto r = site.invoke("plugin:updater|download_and_install", {{"rid", rid}, {"onEvent", channel_arg()}}, events);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r.json().is_null());

    EXPECT_EQ(slurp(site.folder / "share/marker.txt"), "new");
    EXPECT_EQ(fs::status(site.folder / "tuvora").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_EQ(names(site.folder.parent_path()), std::vector<std::string>{"Tuvora"});

    ASSERT_GE(events->messages.size(), 4u);
    EXPECT_EQ(events->messages.front().dump(),
              fmt::format(R"({{"event":"Started","data":{{"contentLength":{}}}}})", site.archive.size()));
    EXPECT_EQ(events->messages.back().dump(), R"({"event":"Finished"})");
    std::uint64_t received = 0;
    for (std::size_t i = 1; i + 1 < events->messages.size(); ++i) {
        EXPECT_EQ(events->messages[i]["event"], "Progress");
        received += events->messages[i]["data"]["chunkLength"].get<std::uint64_t>();
    }
    EXPECT_EQ(received, site.archive.size());
}

TEST(Updater, ARedirectedDownloadIsFollowed) {
    Site site;
    site.publish(release_archive("moved"), site.key.secret_key, std::nullopt, "/moved/Tuvora.tar.gz");
    auto rid = site.check()["rid"];
    auto r = site.invoke("plugin:updater|download_and_install", {{"rid", rid}, {"onEvent", channel_arg()}},
                         std::make_shared<RecordingChannel>());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(slurp(site.folder / "share/marker.txt"), "moved");
}

TEST(Updater, UpdatesThatDoNotVerifyOrDoNotFitLeaveTheInstallUntouched) {
    struct Case {
        const char* name;
        std::string expected; // the start of the error
        bool tamper;
        bool other_key;
        std::string id;
        bool empty_archive;
    };
    const Case cases[] = {
        {"a tampered archive", "signature verification failed", true, false, "com.marvosten.tuvora", false},
        {"signed by another key", "the signature was made with a different key", false, true, "com.marvosten.tuvora",
         false},
        {"somebody else's program", "the install folder in the archive is not Tuvora's", false, false, "org.example",
         false},
        {"no install folder inside", "the install folder was not found in the archive", false, false, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Site site;
        auto other = minisign::generate();
        if (c.tamper) {
            // The manifest's signature is for the honest archive; the mirror serves other bytes.
            site.publish(release_archive("honest"), site.key.secret_key);
            site.archive[site.archive.size() / 2] ^= 0x20;
        } else {
            std::string tar = c.empty_archive ? tarball::tar({{"README", "hello"}}) : release_archive("evil", c.id);
            site.publish(tar, c.other_key ? other.secret_key : site.key.secret_key);
        }
        auto rid = site.check()["rid"];
        auto r = site.invoke("plugin:updater|download_and_install", {{"rid", rid}, {"onEvent", channel_arg()}},
                             std::make_shared<RecordingChannel>());
        ASSERT_FALSE(r.ok());
        EXPECT_TRUE(r.error().starts_with(c.expected)) << r.error();
        EXPECT_EQ(slurp(site.folder / "share/marker.txt"), "old");
        EXPECT_EQ(names(site.folder.parent_path()), std::vector<std::string>{"Tuvora"});
    }
}

TEST(Updater, CheckFailuresAreWordedByTheirKind) {
    struct Case {
        const char* name;
        std::function<void(Site&)> arrange;
        std::string expected; // the start of the error
    };
    const Case cases[] = {
        {"no endpoint", [](Site& s) { s.settings.endpoints.clear(); }, "the updater does not have any endpoints set"},
        {"a plain endpoint", [](Site& s) { s.settings.endpoints = {"http://tuvora.test/latest.json"}; },
         "the update endpoint http://tuvora.test/latest.json does not use a secure protocol (https)"},
        {"a missing manifest", [](Site& s) { s.manifest_status = 404; },
         "could not fetch a valid release JSON from the update server (status 404)"},
        {"a page instead of a manifest", [](Site& s) { s.manifest = "<html>maintenance</html>"; },
         "failed to deserialize the update manifest"},
        {"a server nobody vouches for", [](Site& s) { s.settings.net.roots_pem = testtls::Pki({"x"}).ca_pem; },
         "could not fetch the update manifest: "},
        {"no server at all", [](Site& s) { s.settings.net.connect_to = {"tuvora.test:443:127.0.0.1:1"}; },
         "could not fetch the update manifest: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Site site;
        site.publish(release_archive("new"), site.key.secret_key);
        c.arrange(site);
        auto r = site.invoke("plugin:updater|check", {{"timeout", 10000u}});
        ASSERT_FALSE(r.ok());
        EXPECT_TRUE(r.error().starts_with(c.expected)) << r.error();
    }
}

TEST(Updater, HandlesAndInstallFolderAreNeeded) {
    Site site;
    site.publish(release_archive("new"), site.key.secret_key);
    auto rid = site.check()["rid"].get<std::uint64_t>();
    site.handles->close(rid);
    auto closed = site.invoke("plugin:updater|download_and_install", {{"rid", rid}, {"onEvent", channel_arg()}},
                              std::make_shared<RecordingChannel>());
    EXPECT_EQ(closed.error(), "the update handle is no longer valid; check for updates again");

    site.unbundled = true;
    auto again = site.check()["rid"];
    auto r = site.invoke("plugin:updater|download_and_install", {{"rid", again}, {"onEvent", channel_arg()}},
                         std::make_shared<RecordingChannel>());
    EXPECT_EQ(r.error(),
              "this copy of Tuvora does not run from an install folder, so the update has nothing to install over");
    EXPECT_EQ(slurp(site.folder / "share/marker.txt"), "old");
}

TEST(Updater, TheRunningCopyIsPutBackWhenTheNewOneCannotTakeItsPlace) {
    Site site;
    tarball::write_gz(site.t.path() / "u.tar.gz", release_archive("new"));
    std::string sig = minisign::sign(site.key.secret_key, slurp(site.t.path() / "u.tar.gz"), "c");
    int calls = 0;
    install::RenameFn rename = [&](const fs::path& from, const fs::path& to) {
        if (++calls == 2)
            return std::make_error_code(std::errc::permission_denied);
        return install::system_rename(from, to);
    };
    auto r = updater::install_archive(site.t.path() / "u.tar.gz", sig, site.settings.pubkey, site.folder, rename);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "could not install the update: the new copy could not be put in place (Permission denied "
                         "(os error 13)); the running copy was kept");
    EXPECT_EQ(slurp(site.folder / "share/marker.txt"), "old");
    EXPECT_EQ(names(site.folder.parent_path()), std::vector<std::string>{"Tuvora"});

    // A built-in key that cannot be read is a signature failure too, before anything is unpacked.
    auto bad_key = updater::install_archive(site.t.path() / "u.tar.gz", sig, "not a key", site.folder);
    EXPECT_EQ(bad_key.error(), "the public key is not a minisign public key");
}
