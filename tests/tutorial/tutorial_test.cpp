#include "tutorial.h"

#include "log.h"
#include "support/download_fixtures.h"
#include "support/temp_dir.h"
#include "support/test_app.h"
#include "support/tls_server.h"
#include "util/locked.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr const char* k_site = "tuvora.marvosten.com";
constexpr const char* k_path = "/media/tuvora-tutorial-v13.mp4";

std::string make_video(std::size_t size) {
    return varied_bytes(size);
}

std::string digest_of(std::string_view bytes) {
    return tutorial::sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string as_text(const cmd::Bytes& b) {
    return std::string(b.begin(), b.end());
}

using Recorder = RecordingChannel;

using Handler = testtls::Routes::Handler;

// The maker's site on a loopback port: each path answers with the handler the test gives it.
struct FakeSite : testtls::Routes {
    FakeSite() : Routes({k_site, "other.example"}) {}
    void serve(const std::string& path, std::string bytes) { Routes::serve(path, std::move(bytes), "video/mp4"); }
    net::Options options() const {
        return net::Options{pki.ca_pem, {server.route(k_site), server.route("other.example")}};
    }
};

struct Fixture {
    TempDir dir;
    TestApp app;
    FakeSite site;
    std::string video = make_video(1000000);
    tutorial::Source source;

    Fixture() {
        app.p.app_data = dir.path() / "data";
        source.release = tutorial::built_in();
        source.release.size = video.size();
        source.release.sha256 = digest_of(video);
        source.net = site.options();
    }
    fs::path folder() const { return app.p.app_data / "tutorial"; }
    fs::path video_path() const { return folder() / "tuvora-tutorial-v13.mp4"; }
    fs::path part_path() const { return folder() / "tuvora-tutorial-v13.mp4.part"; }
    util::Result<cmd::Bytes> fetch(const cmd::ChannelPtr& channel = nullptr) {
        return tutorial::video(app, source, channel);
    }
    void keep(std::string_view bytes) {
        fs::create_directories(folder());
        std::ofstream(video_path(), std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
};

} // namespace

TEST(TutorialDigest, IsLowerCaseHexOfSha256) {
    const std::string abc = "abc";
    EXPECT_EQ(digest_of(abc), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(digest_of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const std::uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(tutorial::hex(bytes), "000fa0ff");
}

TEST(TutorialUrl, AllowsOnlyHttpsOnTheSiteWithoutCredentialsOrAnotherPort) {
    const std::optional<std::string> refused = "The tutorial was sent somewhere unexpected, so it stopped.";
    struct Case {
        const char* url;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"https://tuvora.marvosten.com/media/tuvora-tutorial-v13.mp4", std::nullopt},
        {"https://TUVORA.Marvosten.COM/media/x.mp4", std::nullopt},
        {"https://tuvora.marvosten.com:443/media/x.mp4", std::nullopt},
        {"HTTPS://tuvora.marvosten.com/x", std::nullopt},
        {"http://tuvora.marvosten.com/x", refused},
        {"https://tuvora.marvosten.com:8443/x", refused},
        {"https://user@tuvora.marvosten.com/x", refused},
        {"https://user:secret@tuvora.marvosten.com/x", refused},
        {"https://other.example/x", refused},
        {"https://tuvora.marvosten.com.evil.example/x", refused},
        {"https://evil.example/tuvora.marvosten.com", refused},
        {"https://203.0.113.7/x", refused},
        {"ftp://tuvora.marvosten.com/x", refused},
        {"not a url", refused},
        {"", refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(tutorial::url_ok(c.url), c.expected);
    }
}

TEST(TutorialVideo, DownloadsVerifiesKeepsAndReportsProgress) {
    Fixture f;
    f.site.serve(k_path, f.video);
    auto channel = std::make_shared<Recorder>();
    auto r = f.fetch(channel);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(as_text(*r), f.video);
    EXPECT_TRUE(fs::is_regular_file(f.video_path()));
    EXPECT_FALSE(fs::exists(f.part_path()));

    const auto events = channel->all();
    ASSERT_GE(events.size(), 5u);
    EXPECT_EQ(events.front().dump(), R"({"kind":"progress","received":0,"total":1000000})");
    EXPECT_EQ(events.back().dump(), R"({"kind":"progress","received":1000000,"total":1000000})");
    // Between the first and the last, one message after each piece that takes the count at least
    // 256 KiB past the last one reported (curl hands over at most 16 KiB at a time).
    std::uint64_t reported = 0;
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        SCOPED_TRACE(i);
        const auto received = events[i]["received"].get<std::uint64_t>();
        EXPECT_EQ(events[i]["total"], 1000000u);
        EXPECT_GE(received - reported, tutorial::k_progress_step);
        EXPECT_LT(received - reported, tutorial::k_progress_step + 16384);
        reported = received;
    }
    EXPECT_LT(1000000 - reported, tutorial::k_progress_step + 16384);
}

TEST(TutorialVideo, AnswersAVerifiedKeptFileWithoutTheNetwork) {
    Fixture f;
    f.keep(f.video);
    auto channel = std::make_shared<Recorder>();
    auto r = f.fetch(channel);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(as_text(*r), f.video);
    EXPECT_EQ(f.site.count(k_path), 0);
    EXPECT_TRUE(channel->all().empty());
}

TEST(TutorialVideo, ReplacesAKeptFileThatNoLongerMatches) {
    std::string changed = make_video(1000000);
    changed[500000] = static_cast<char>(changed[500000] ^ 1);
    struct Case {
        const char* name;
        std::string kept;
    };
    const Case cases[] = {
        {"one byte short", make_video(999999)},
        {"one byte changed", changed},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.site.serve(k_path, f.video);
        f.keep(c.kept);
        auto r = f.fetch();
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(as_text(*r), f.video);
        EXPECT_EQ(f.site.count(k_path), 1);
        // The second call finds the new file.
        ASSERT_TRUE(f.fetch().ok());
        EXPECT_EQ(f.site.count(k_path), 1);
    }
}

TEST(TutorialVideo, KeepsNothingThatFailedACheck) {
    std::string changed = make_video(1000000);
    changed[12345] = static_cast<char>(changed[12345] ^ 0x80);
    const std::string video = make_video(1000000);
    struct Case {
        const char* name;
        Handler handler;
        std::string expected;
        bool part_created;
    };
    const Case cases[] = {
        {"one byte changed",
         [&](const httplib::Request&, httplib::Response& res) { res.set_content(changed, "video/mp4"); },
         "The tutorial did not match what Tuvora expects, so it was not kept.", true},
        {"length one byte over",
         [&](const httplib::Request&, httplib::Response& res) {
             res.set_content_provider(
                 video.size() + 1, "video/mp4", [&](size_t offset, size_t length, httplib::DataSink& out) {
                     return out.write(video.data() + offset, std::min(length, video.size() - offset));
                 });
         },
         "The tutorial on the site isn't the one this version of Tuvora expects.", false},
        {"length one byte under",
         [&](const httplib::Request&, httplib::Response& res) {
             res.set_content(video.substr(1), "video/mp4");
         },
         "The tutorial on the site isn't the one this version of Tuvora expects.", false},
        {"streams past the size",
         [&](const httplib::Request&, httplib::Response& res) {
             res.set_chunked_content_provider("video/mp4", [&](size_t, httplib::DataSink& out) {
                 out.write(video.data(), video.size());
                 out.write("extra", 5);
                 out.done();
                 return true;
             });
         },
         "The tutorial was larger than expected, so it was not kept.", true},
        {"streams short",
         [&](const httplib::Request&, httplib::Response& res) {
             res.set_chunked_content_provider("video/mp4", [&](size_t, httplib::DataSink& out) {
                 out.write(video.data(), video.size() - 1);
                 out.done();
                 return true;
             });
         },
         "The tutorial did not match what Tuvora expects, so it was not kept.", true},
        {"not found", [](const httplib::Request&, httplib::Response& res) { res.status = 404; },
         "The tutorial isn't available yet (404).", false},
        {"server error", [](const httplib::Request&, httplib::Response& res) { res.status = 503; },
         "The tutorial isn't available yet (503).", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.site.on(k_path, c.handler);
        auto channel = std::make_shared<Recorder>();
        auto r = f.fetch(channel);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.expected);
        EXPECT_FALSE(fs::exists(f.video_path()));
        EXPECT_FALSE(fs::exists(f.part_path()));
        // Progress starts only once the ".part" file exists.
        EXPECT_EQ(!channel->all().empty(), c.part_created);
    }
}

TEST(TutorialVideo, LogsWhatArrivedWhenTheDigestDiffers) {
    Fixture f;
    std::string changed = f.video;
    changed[0] = static_cast<char>(changed[0] ^ 1);
    f.site.serve(k_path, changed);
    std::vector<tlog::Record> records;
    tlog::set_sink([&](const tlog::Record& r) { records.push_back(r); }, tlog::Level::Warn);
    auto r = f.fetch();
    tlog::set_sink({});
    ASSERT_FALSE(r.ok());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].target, "app_lib::tutorial");
    EXPECT_EQ(records[0].text, "tutorial: arrived as " + digest_of(changed) + " (1000000 bytes), expected " +
                                   digest_of(f.video) + " (1000000 bytes)");
}

TEST(TutorialVideo, FollowsAtMostThreeRedirectsWithinTheSite) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> redirects; // path, Location
        std::string expected;                                       // empty: the video arrives
    };
    const std::string video_at = "/media/v13-final.mp4";
    const Case cases[] = {
        {"three in a row",
         {{k_path, "/r1"}, {"/r1", "https://tuvora.marvosten.com/r2"}, {"/r2", "media/v13-final.mp4"}},
         ""},
        {"four in a row",
         {{k_path, "/r1"}, {"/r1", "/r2"}, {"/r2", "/r3"}, {"/r3", "/r4"}, {"/r4", video_at}},
         "The tutorial redirected too many times."},
        {"another host",
         {{k_path, "https://other.example/media/x.mp4"}},
         "The tutorial was sent somewhere unexpected, so it stopped."},
        {"plain http",
         {{k_path, "http://tuvora.marvosten.com/media/x.mp4"}},
         "The tutorial was sent somewhere unexpected, so it stopped."},
        {"another port",
         {{k_path, "https://tuvora.marvosten.com:8443/media/x.mp4"}},
         "The tutorial was sent somewhere unexpected, so it stopped."},
        {"with credentials",
         {{k_path, "https://me:pw@tuvora.marvosten.com/media/x.mp4"}},
         "The tutorial was sent somewhere unexpected, so it stopped."},
        {"not ASCII", {{k_path, "/médias/x.mp4"}}, "The tutorial moved and did not say where."},
        {"unresolvable", {{k_path, "https://[::1/x"}}, "The tutorial moved somewhere unreadable."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        for (const auto& [path, location] : c.redirects)
            f.site.redirect(path, location);
        f.site.serve(video_at, f.video);
        auto r = f.fetch();
        if (c.expected.empty()) {
            ASSERT_TRUE(r.ok()) << r.error();
            EXPECT_EQ(as_text(*r), f.video);
        } else {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error(), c.expected);
            EXPECT_EQ(f.site.count(video_at), 0);
        }
    }
}

TEST(TutorialVideo, ARedirectWithoutALocationStops) {
    Fixture f;
    f.site.on(k_path, [](const httplib::Request&, httplib::Response& res) { res.status = 301; });
    auto r = f.fetch();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "The tutorial moved and did not say where.");
}

TEST(TutorialVideo, ReportsASiteThatCannotBeReachedOrBreaksOff) {
    {
        Fixture f;
        int port = 0;
        {
            testtls::Silent gone;
            port = gone.port();
        }
        f.source.net.connect_to = {std::string(k_site) + ":443:127.0.0.1:" + std::to_string(port)};
        auto r = f.fetch();
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "Couldn't reach the tutorial (Connection refused (os error 111))");
    }
    {
        Fixture f;
        f.site.on(k_path, [&f](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(f.video.size(), "video/mp4",
                                     [&f](size_t offset, size_t, httplib::DataSink& out) {
                                         if (offset >= 300000)
                                             return false; // the connection closes half way
                                         return out.write(f.video.data() + offset, 100000);
                                     });
        });
        auto r = f.fetch();
        ASSERT_FALSE(r.ok());
        EXPECT_TRUE(r.error().starts_with("The tutorial download broke off (")) << r.error();
        EXPECT_FALSE(fs::exists(f.part_path()));
        EXPECT_FALSE(fs::exists(f.video_path()));
    }
}

TEST(TutorialVideo, RefusesAReleaseWithoutAUsableSize) {
    for (std::uint64_t size : {std::uint64_t{0}, tutorial::k_max_size + 1}) {
        SCOPED_TRACE(size);
        Fixture f;
        f.site.serve(k_path, f.video);
        f.source.release.size = size;
        auto r = f.fetch();
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "The tutorial isn't available in this version of Tuvora.");
        EXPECT_EQ(f.site.count(k_path), 0);
    }
}

TEST(TutorialVideo, LeavesAFolderAtTheVideosPlaceAndFailsAtTheRename) {
    Fixture f;
    f.site.serve(k_path, f.video);
    fs::create_directories(f.video_path() / "inside");
    auto r = f.fetch();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Couldn't save the tutorial on this computer.");
    EXPECT_TRUE(fs::is_directory(f.video_path() / "inside"));
    // The finished download stays for the next call, which clears it before starting again.
    EXPECT_TRUE(fs::is_regular_file(f.part_path()));
    fs::remove_all(f.video_path());
    auto again = f.fetch();
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_FALSE(fs::exists(f.part_path()));
}

TEST(TutorialVideo, TwoCallsAtOnceDownloadOnce) {
    Fixture f;
    f.site.serve(k_path, f.video);
    std::optional<util::Result<cmd::Bytes>> a;
    std::optional<util::Result<cmd::Bytes>> b;
    std::thread first([&] { a.emplace(f.fetch()); });
    std::thread second([&] { b.emplace(f.fetch()); });
    first.join();
    second.join();
    ASSERT_TRUE(a->ok()) << a->error();
    ASSERT_TRUE(b->ok()) << b->error();
    EXPECT_EQ(a->value(), b->value());
    EXPECT_EQ(f.site.count(k_path), 1);
}

TEST(TutorialCommand, AnswersTheBytesAndSendsProgressOnItsChannel) {
    Fixture f;
    f.site.serve(k_path, f.video);
    cmd::Table table;
    tutorial::register_commands(table, f.source);
    auto channel = std::make_shared<Recorder>();

    auto run = [&](cmd::Json args) {
        std::optional<cmd::Outcome> out;
        cmd::Call c;
        c.name = "tutorial_video";
        c.payload = std::move(args);
        c.caller = "main";
        c.app = &f.app;
        c.open_channel = [&](std::uint64_t id) -> cmd::ChannelPtr { return id == 7 ? channel : nullptr; };
        cmd::Reply reply([&](cmd::Outcome o) { out = std::move(o); });
        EXPECT_TRUE(table.dispatch(std::move(c), reply));
        return std::move(*out);
    };

    auto ok = run({{"onEvent", {{"__channel", 7u}}}});
    ASSERT_TRUE(ok.ok()) << ok.error();
    ASSERT_TRUE(std::holds_alternative<cmd::Bytes>(ok.value()));
    EXPECT_EQ(as_text(std::get<cmd::Bytes>(ok.value())), f.video);
    EXPECT_FALSE(channel->all().empty());

    auto bad = run({{"onEvent", "progress"}});
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(),
              "invalid args `onEvent` for command `tutorial_video`: invalid type: string \"progress\", "
              "expected a channel");
    auto missing = run(cmd::Json::object());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "invalid args `onEvent` for command `tutorial_video`: command tutorial_video "
                               "missing required key onEvent");
}
