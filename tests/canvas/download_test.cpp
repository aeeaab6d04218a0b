// canvas_download against a loopback stand-in for the Canvas site and its file hosts: redirects, hosts,
// the size cap, the partial file, and what lands in the folder.
#include "canvas/stand_in.h"

#include "support/fake_keyring.h"
#include "support/log_recorder.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <set>

namespace fs = std::filesystem;

using canvastest::k_file_host;
using canvastest::k_other_host;
using canvastest::k_site;
using canvastest::k_token;

namespace {

// The wording is fixed, so cases that pass a cap of only 64 KiB still expect this text with 200 MB
// in it.
const std::string k_too_large = "That file is larger than 200 MB";
const std::string k_site_url = std::string("https://") + k_site;
const std::string k_file_url = std::string("https://") + k_file_host;

// Binary mode keeps the bytes as saved. A file that can't be opened reads as an empty string, not
// an error, so a missing file shows up as a mismatch against the expected content.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every entry of a folder, by name.
std::set<std::string> names(const fs::path& dir) {
    std::set<std::string> out;
    // The iterator throws when the folder doesn't exist. A test that expects an empty `dest` after
    // a failure therefore also relies on the download having created that folder before it gave
    // up.
    for (const auto& e : fs::directory_iterator(dir))
        out.insert(e.path().filename().string());
    return out;
}

// Bytes that show where a cut or a mix-up happened.
std::string pattern(std::size_t n) {
    // Steps of 7 run through all 26 letters, and `i / 251` shifts the run by one more letter every
    // 251 bytes: byte 250 is 'i' and byte 251 is 'q', where the plain run would give 'p'. The
    // whole repeats only after 3263 bytes, which doesn't divide the 4096 or 16 KiB used as piece
    // sizes below, so a lost or swapped piece changes the text.
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return out;
}

} // namespace

class CanvasDownload : public ::testing::Test {
  protected:
    // Only the notes folder is made here. `dest` lies two levels deeper and is left for the
    // download to create, so a test that puts something in it beforehand must create it first.
    void SetUp() override { fs::create_directories(notes); }

    // Runs the download with the fixture's token and folder, so a test gives only what it varies.
    // No `filename` leaves the name to Canvas's metadata, and `cap` lets a test reach the size
    // limit with a small body. The token is handed over directly, so the keyring plays no part
    // here.
    util::Result<canvas::DownloadResult> download(std::uint64_t id, std::optional<std::string> filename = std::nullopt,
                                                  std::uint64_t cap = canvas::k_max_file_bytes) {
        // Two allowed roots, the notes folder and the program's data folder, as in the command
        // test at the end. `dest` is under the first.
        const std::vector<fs::path> roots = {notes, dir.path() / "data"};
        return canvas::download(canvas.base(), k_token, id, dest, filename, roots, canvas.fetch(cap));
    }
    // The requests that went anywhere but the API.
    std::vector<canvastest::Seen> file_requests() const {
        // The metadata lookup is under `/api/v1/` and is left out, so the count is the first file
        // address plus each redirect followed. Requests add up over a test, so a test with several
        // cases has to compare against an earlier count.
        std::vector<canvastest::Seen> out;
        for (auto& s : canvas.seen())
            if (!s.target.starts_with("/api/v1/"))
                out.push_back(std::move(s));
        return out;
    }

    canvastest::StandIn canvas;
    // Used only by the command test; the others pass the token straight to the download.
    testkeys::Keys keys;
    // Members are initialised in the order they are declared: `notes` is built from `dir` and
    // `dest` from `notes`, so these three must stay in this order.
    TempDir dir;
    fs::path notes = dir.path() / "notes";
    fs::path dest = notes / "BIOL1001" / "Lectures";
};

TEST_F(CanvasDownload, FollowsFiveRedirectsWithoutTheTokenAndSavesTheFile) {
    // The address on the Canvas site moves four times by relative locations, then to the file host.
    canvas.file(7, k_site_url + "/files/7/download?verifier=SIGNED");
    canvas.redirect(k_site, "/files/7/download", "/files/7/hop1");
    // Gives hop1 to hop3 a bare name as location, which must be resolved against the current
    // address: `hop2` seen from `/files/7/hop1` becomes `/files/7/hop2`.
    for (int i = 1; i < 4; ++i)
        canvas.redirect(k_site, fmt::format("/files/7/hop{}", i), fmt::format("hop{}", i + 1));
    // The fifth and last redirect permitted, and the one that changes host. Its query must arrive
    // there unchanged, which the check on the last target confirms.
    canvas.redirect(k_site, "/files/7/hop4", k_file_url + "/blob?token=SIGNED");
    canvas.answer(k_file_host, "/blob", {200, "%PDF", "application/pdf"});

    auto r = download(7);
    ASSERT_TRUE(r.ok()) << r.error();
    // The result holds the resolved path, which differs from `dest` if the temporary folder is
    // itself reached through a link. `canonical` throws on a missing path, so this has to come
    // after the download has created the folder.
    const fs::path saved = fs::canonical(dest) / "report.pdf";
    // Comparing the serialised text means that a renamed, extra or missing field fails as well as
    // a wrong value.
    EXPECT_EQ(canvas::to_json(*r).dump(),
              cmd::Json({{"path", saved.string()}, {"bytes", 4}, {"content_type", "application/pdf"}}).dump());
    EXPECT_EQ(read(saved), "%PDF");
    // The exact set also shows that the `.part` file is gone once the download has succeeded.
    EXPECT_EQ(names(dest), std::set<std::string>{"report.pdf"});

    const auto hops = file_requests();
    // Five redirects and the final answer make six requests; the API call isn't among them.
    ASSERT_EQ(hops.size(), 6u);
    EXPECT_EQ(hops.back().target, "/blob?token=SIGNED");
    // The token must be missing even from the hops on the Canvas site itself, the same host that
    // does get it for the metadata call.
    for (const auto& hop : hops) {
        SCOPED_TRACE(hop.host + hop.target);
        EXPECT_EQ(hop.headers.count("Authorization"), 0u);
    }
}

TEST_F(CanvasDownload, ASixthRedirectIsRefused) {
    canvas.file(7, k_site_url + "/files/7/hop0");
    // hop0 to hop5 all redirect. The first request and five followed redirects reach hop5, whose
    // 302 is the sixth redirect and is reported instead of followed, hence six requests and none
    // for hop6.
    for (int i = 0; i < 6; ++i)
        canvas.redirect(k_site, fmt::format("/files/7/hop{}", i), fmt::format("/files/7/hop{}", i + 1));
    // A client that followed one redirect too many would get a good file here and fail the test by
    // succeeding.
    canvas.answer(k_site, "/files/7/hop6", {200, "%PDF"});
    auto r = download(7);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Canvas returned 302 for the file download");
    EXPECT_EQ(file_requests().size(), 6u);
    EXPECT_TRUE(names(dest).empty());
}

TEST_F(CanvasDownload, RefusesAnAddressOffTheFileHostsNamingIt) {
    struct Case {
        std::string name;
        std::string url;      // the metadata's address
        std::string location; // where that address redirects, if anywhere
        std::string error;
    };
    // The http and user name cases use a listed file host, so the host alone doesn't make an
    // address acceptable. The error names the bare host without the user name, and has no
    // parentheses when the address has no host at all. The last two cases pass the host rule and
    // fail on the status instead.
    const std::vector<Case> cases = {
        {"unlisted host", std::string("https://") + k_other_host + "/x", "",
         std::string("Canvas sent a download link to an unexpected host (") + k_other_host + ")"},
        {"redirect to an unlisted host", k_site_url + "/files/7/download", std::string("https://") + k_other_host + "/x",
         std::string("Canvas sent a download link to an unexpected host (") + k_other_host + ")"},
        {"redirect to http", k_site_url + "/files/7/download", std::string("http://") + k_file_host + "/blob",
         std::string("Canvas sent a download link to an unexpected host (") + k_file_host + ")"},
        {"user name in the address", std::string("https://me@") + k_file_host + "/blob", "",
         std::string("Canvas sent a download link to an unexpected host (") + k_file_host + ")"},
        {"address that is no URL", "files/7/download", "", "Canvas sent a download link to an unexpected host"},
        {"redirect without a location", k_site_url + "/files/7/nowhere", "", "Canvas returned 302 for the file download"},
        {"file host refuses", k_file_url + "/gone", "", "Canvas returned 403 for the file download"},
    };
    canvas.answer(k_site, "/files/7/nowhere", {302, ""});
    canvas.answer(k_file_host, "/gone", {403, "no"});
    // These two would serve a file if asked, so the refusals above come from the check on the
    // address and not from a missing answer.
    canvas.answer(k_file_host, "/blob", {200, "%PDF"});
    canvas.answer(k_other_host, "/x", {200, "%PDF"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        canvas.file(7, c.url);
        // Only the two cases that start at `/files/7/download` set a location, and each sets its
        // own before its download. The others never reach that address.
        if (!c.location.empty())
            canvas.redirect(k_site, "/files/7/download", c.location);
        auto r = download(7);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.error);
        EXPECT_TRUE(names(dest).empty());
    }
    // An unlisted host must not be contacted at all, neither from the metadata nor through a
    // redirect: the check comes before the request.
    EXPECT_TRUE(canvas.seen_at(k_other_host).empty());
}

TEST_F(CanvasDownload, AnswersCanvasRefusalsAndLockedFiles) {
    struct Case {
        std::string name;
        canvastest::Answer meta;
        std::string error;
    };
    // A missing or empty address counts as locked, and so does JSON that isn't an object, while a
    // body that doesn't parse gets its own message. The `locked` flag wins even when a usable
    // address comes with it.
    const std::vector<Case> cases = {
        {"token refused", {401, R"({"errors":[]})"}, "Canvas rejected the token (401). Check it in Settings or make a new one."},
        {"no such file", {404, R"({"errors":[]})"}, "Canvas returned 404 for files/7"},
        {"locked with an address", {200, R"({"url":"https://inst-fs-syd-prod.inscloudgate.net/blob","locked":true})"},
         "That file is locked in Canvas"},
        {"no address", {200, R"({"url":"","display_name":"a.pdf"})"}, "That file is locked in Canvas"},
        {"not an object", {200, R"([1])"}, "That file is locked in Canvas"},
        {"HTML instead of JSON", {200, "<html></html>", "text/html"}, "Canvas returned non-JSON for files/7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the whole metadata answer, since `canvas.file` isn't suited to statuses other
        // than success or to bodies that aren't objects.
        canvas.answer(k_site, "/api/v1/files/7", c.meta);
        auto r = download(7);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.error);
    }
    // Checked once for all the cases: each must end at the metadata, including the one that
    // supplied an address.
    EXPECT_TRUE(file_requests().empty());
}

TEST_F(CanvasDownload, HoldsTheSizeCapOnTheMetadataTheLengthAndTheStream) {
    struct Case {
        std::string name;
        // Held as JSON so that a case can send null, a negative number or a fraction where a plain
        // size is expected.
        nlohmann::json size;
        canvastest::Answer file;
        std::uint64_t cap;
        std::string error; // empty: saved
    };
    const std::uint64_t cap = canvas::k_max_file_bytes;
    const std::uint64_t small = 64 * 1024;
    // The limit is inclusive: 65,536 bytes pass a cap of 65,536 and 65,537 don't. In the metadata
    // cases the body is only 4 bytes, so a refusal can come only from the stated size. A size of
    // -1 must pass; converted to unsigned it would be huge and be refused. The `stream` cases
    // repeat the two `length` sizes with 4096 added to the answer.
    const std::vector<Case> cases = {
        {"metadata size at the cap", cap, {200, "%PDF"}, cap, ""},
        {"metadata size over the cap", cap + 1, {200, "%PDF"}, cap, k_too_large},
        {"negative size passes", -1, {200, "%PDF"}, cap, ""},
        {"fractional size passes", 1.5, {200, "%PDF"}, cap, ""},
        {"length at a small cap", nullptr, {200, pattern(small)}, small, ""},
        {"length over a small cap", nullptr, {200, pattern(small + 1)}, small, k_too_large},
        {"stream at a small cap", nullptr, {200, pattern(small), "application/pdf", {}, 4096}, small, ""},
        {"stream over a small cap", nullptr, {200, pattern(small + 1), "application/pdf", {}, 4096}, small, k_too_large},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the file saved by an earlier case would still be in the folder when a
        // later one expects it empty.
        fs::remove_all(dest);
        // Requests from earlier cases are still recorded, so the check further down needs the
        // count from just before this download.
        const std::size_t before = file_requests().size();
        canvas.file(7, k_file_url + "/blob", {{"size", c.size}});
        canvas.answer(k_file_host, "/blob", c.file);
        auto r = download(7, std::nullopt, c.cap);
        if (c.error.empty()) {
            ASSERT_TRUE(r.ok()) << r.error();
            EXPECT_EQ(read(dest / "report.pdf"), c.file.body);
            EXPECT_EQ(r->bytes, c.file.body.size());
            continue;
        }
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.error);
        // For the length and stream cases this also means that whatever was written before the cap
        // was hit has been removed.
        EXPECT_TRUE(names(dest).empty());
        // Of the refused cases only the one with a stated size has a number here. The others send
        // null, so their file must be requested before its size can be known.
        if (c.size.is_number()) {
            EXPECT_EQ(file_requests().size(), before); // refused before the file was asked for
        }
    }
}

TEST_F(CanvasDownload, ReplacesALeftoverAndAnOldFileButNotAFolderOrLink) {
    struct Case {
        std::string name;
        std::function<void()> prepare;
        bool saved;
    };
    // The partial file is the final name with `.part` added. Ordinary files under either name are
    // replaced, while a folder or link under either name stops the download. The links point to a
    // real file, so following one would overwrite something outside `dest`.
    const std::vector<Case> cases = {
        {"leftover partial file", [&] { dir.write("notes/BIOL1001/Lectures/report.pdf.part", "stale"); }, true},
        {"older file", [&] { dir.write("notes/BIOL1001/Lectures/report.pdf", "older"); }, true},
        {"folder in place of the file", [&] { fs::create_directories(dest / "report.pdf"); }, false},
        {"folder in place of the partial file", [&] { fs::create_directories(dest / "report.pdf.part"); }, false},
        {"link in place of the file",
         [&] {
             dir.write("elsewhere.pdf", "keep");
             fs::create_symlink(dir.path() / "elsewhere.pdf", dest / "report.pdf");
         },
         false},
        {"link in place of the partial file",
         [&] {
             dir.write("elsewhere.pdf", "keep");
             fs::create_symlink(dir.path() / "elsewhere.pdf", dest / "report.pdf.part");
         },
         false},
    };
    canvas.file(7, k_file_url + "/blob");
    canvas.answer(k_file_host, "/blob", {200, "%PDF", "application/pdf"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // `remove_all` deletes a link itself and not what it points to, so `elsewhere.pdf` needs
        // its own removal. Removing it when it isn't there is no error.
        fs::remove_all(dest);
        fs::remove(dir.path() / "elsewhere.pdf");
        // Done before `prepare` because creating a link or a single folder level needs the parent
        // to exist.
        fs::create_directories(dest);
        c.prepare();
        auto r = download(7);
        if (c.saved) {
            ASSERT_TRUE(r.ok()) << r.error();
            EXPECT_EQ(read(dest / "report.pdf"), "%PDF");
            EXPECT_EQ(names(dest), std::set<std::string>{"report.pdf"});
        } else {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error(), std::string(canvas::k_outside_roots));
        }
    }
    // The last case leaves `report.pdf.part` as a link to this file. The old content shows that
    // the download did not write through it.
    EXPECT_EQ(read(dir.path() / "elsewhere.pdf"), "keep");
}

TEST_F(CanvasDownload, NamesTheFileFromTheArgumentOrCanvas) {
    struct Case {
        std::optional<std::string> filename;
        std::string display_name;
        std::string saved_as;
    };
    // An argument takes precedence over the display name, and an empty argument still counts as
    // given: it leads to `file-7`, not to `Week 1.pdf`. The escaping name loses its slashes and
    // leading dots, which keeps the file inside `dest`. The 7 in the fallback is the file's id.
    const std::vector<Case> cases = {
        {std::nullopt, "Week 1: Cells.pdf", "Week 1: Cells.pdf"},
        {std::nullopt, "../../escape.pdf", "escape.pdf"},
        {"My notes.pdf", "Week 1.pdf", "My notes.pdf"},
        {"", "Week 1.pdf", "file-7"},
        {std::nullopt, "", "file-7"},
    };
    canvas.answer(k_file_host, "/blob", {200, "%PDF"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved_as);
        fs::remove_all(dest);
        canvas.file(7, k_file_url + "/blob", {{"display_name", c.display_name}});
        auto r = download(7, c.filename);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r->path, (fs::canonical(dest) / c.saved_as).string());
        EXPECT_EQ(names(dest), std::set<std::string>{c.saved_as});
    }
}

TEST_F(CanvasDownload, TakesTheContentTypeFromThePlainTextHeaderElseTheMetadata) {
    struct Case {
        std::string header;
        std::string metadata;
        std::string expected;
    };
    // A usable header wins and is kept whole, parameters included. One with bytes outside plain
    // ASCII is ignored as a whole in favour of the metadata, and if that is empty too, the result
    // is an empty string and the download still succeeds.
    const std::vector<Case> cases = {
        {"application/pdf; charset=binary", "application/x-other", "application/pdf; charset=binary"},
        {"application/pdf; name=\"caf\xC3\xA9\"", "application/pdf", "application/pdf"},
        {"text/plain\xFF", "", ""},
    };
    // The folder isn't cleared between cases, since each download replaces the `report.pdf` of the
    // one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        canvas.file(7, k_file_url + "/blob", {{"content-type", c.metadata}});
        canvas.answer(k_file_host, "/blob", {200, "%PDF", c.header});
        auto r = download(7);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r->content_type, c.expected);
    }
}

TEST_F(CanvasDownload, ABodyCutShortLeavesNoPartialFile) {
    // Promises 100,000 bytes but sends 14, so the transfer starts as a success and fails only
    // after some of the body has arrived.
    testtls::RawServer cut(canvas.pki, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nonly this much");
    canvas.file(7, k_file_url + "/blob");
    canvas::Fetch fetch = canvas.fetch();
    fetch.net.connect_to = {canvas.server.route(k_site), cut.route(k_file_host)};
    const std::vector<fs::path> roots = {notes};
    auto r = canvas::download(canvas.base(), k_token, 7, dest, std::nullopt, roots, fetch);
    ASSERT_FALSE(r.ok());
    // Only the start is compared, because the text in the parentheses describes the transport
    // failure.
    EXPECT_TRUE(r.error().starts_with(std::string("Couldn't reach ") + k_file_host + " (")) << r.error();
    EXPECT_TRUE(names(dest).empty());
}

TEST_F(CanvasDownload, TwoDownloadsToOneNameBothEndWhole) {
    const std::string body = pattern(4 * 1024 * 1024);
    canvas.file(7, k_file_url + "/blob");
    canvas.answer(k_file_host, "/blob", {200, body, "application/pdf", {}, 16 * 1024});
    // `std::launch::async` makes both run on threads of their own. With the default policy they
    // could be put off until `get()` and run one after the other, and nothing would overlap.
    auto first = std::async(std::launch::async, [&] { return download(7); });
    auto second = std::async(std::launch::async, [&] { return download(7); });
    for (auto* f : {&first, &second}) {
        auto r = f->get();
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r->bytes, body.size());
    }
    // Both downloads aim at the same final and partial names. Read after both have finished, the
    // file must be one complete body; a mixture of the two would break the pattern.
    EXPECT_EQ(read(dest / "report.pdf"), body);
    EXPECT_EQ(names(dest), std::set<std::string>{"report.pdf"});
}

TEST_F(CanvasDownload, LogsTheFileAndItsSizeButNoTokenOrSignedAddress) {
    // Must exist before the download so that both lines are recorded.
    LogRecorder log;
    canvas.file(7, k_site_url + "/files/7/download?verifier=SIGNED");
    canvas.redirect(k_site, "/files/7/download", k_file_url + "/blob?token=SIGNED");
    canvas.answer(k_file_host, "/blob", {200, "%PDF"});
    ASSERT_TRUE(download(7).ok());
    const auto lines = log.texts(tlog::Level::Info);
    // One line for the API call and one for the file. The redirect in between gets no line of its
    // own.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("GET /api/v1/files/7 200 ")) << lines[0];
    // The file is identified by its id instead of its address, because the address carries the
    // signature in its query.
    EXPECT_TRUE(lines[1].starts_with("GET files/7 download 200 ")) << lines[1];
    EXPECT_TRUE(lines[1].ends_with("ms 4B")) << lines[1];
    EXPECT_FALSE(log.mentions("SIGNED"));
    EXPECT_FALSE(log.mentions(k_token));
}

TEST_F(CanvasDownload, CommandSavesIntoTheNotesFolderFromSettings) {
    keys.state().with([](testkeys::State& s) { s.items["canvas_token"] = k_token; });
    TestApp app;
    app.p.home = dir.path();
    app.p.app_data = dir.path() / "data";
    dir.write("data/settings.json", nlohmann::json({{"vaultPath", notes.string()}}).dump());
    cmd::Table table;
    canvas::register_commands(table, keys.keyring, canvas.fetch());
    canvas.file(7, k_file_url + "/blob");
    canvas.answer(k_file_host, "/blob", {200, "%PDF", "application/pdf"});

    // A null `filename` is treated like an absent one, so the name comes from Canvas.
    auto saved = call(table, app, "canvas_download", {{"fileId", 7u}, {"destDir", dest.string()}, {"filename", nullptr}});
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(saved.json().dump(),
              cmd::Json({{"path", (fs::canonical(dest) / "report.pdf").string()}, {"bytes", 4},
                         {"content_type", "application/pdf"}})
                  .dump());

    // The program's data folder is the second allowed root, and its `canvas` folder doesn't exist
    // until this call creates it.
    auto into_data = call(table, app, "canvas_download",
                          {{"fileId", 7u}, {"destDir", (app.p.app_data / "canvas").string()}, {"filename", "a.pdf"}});
    ASSERT_TRUE(into_data.ok()) << into_data.error();
    EXPECT_EQ(read(app.p.app_data / "canvas" / "a.pdf"), "%PDF");

    auto outside = call(table, app, "canvas_download", {{"fileId", 7u}, {"destDir", (dir.path() / "elsewhere").string()}});
    EXPECT_EQ(outside.error(), std::string(canvas::k_outside_roots));
    // The destination is checked before any folder is made, so a refused call leaves nothing
    // behind.
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere"));

    // The commands were registered while the token was there. The refusal that follows shows that
    // it is read from the keyring on each call and not kept from registration.
    keys.reset();
    auto no_token = call(table, app, "canvas_download", {{"fileId", 7u}, {"destDir", dest.string()}});
    EXPECT_EQ(no_token.error(), "Add your Canvas token in Settings");
}
