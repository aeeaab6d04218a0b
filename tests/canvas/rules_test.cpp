// The Canvas rules that need no network: the site setting, the host rules, API paths, answer shaping,
// header reading and file names.
#include "canvas.h"

#include "config.h"
#include "permissions.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string k_bad_base = "Invalid Canvas base URL in Settings";
const std::string k_bad_path = "Invalid Canvas API path";
// Used alone when an address has no host to name; otherwise the cases add the host in parentheses.
const std::string k_unexpected = "Canvas sent a download link to an unexpected host";

// `n` counts copies, not bytes: `repeat("é", 1500)` is 3000 bytes long in UTF-8. Zero or less
// gives an empty string.
std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// The address is one that the base URL test accepts, so taking the value without a check is fine
// here.
canvas::BaseUrl sydney() { return canvas::parse_base_url("https://canvas.sydney.edu.au").value(); }

} // namespace

TEST(CanvasBaseUrl, AcceptsOnlyAnHttpsOriginOnACanvasHost) {
    struct Case {
        std::string input;
        std::string origin; // empty: refused
    };
    // One trailing slash is dropped, the host is lowercased and a port is kept. Any further path,
    // query, fragment or user name is refused, even an empty query as in `/?`. Host suffixes must
    // match at a dot, so `evilinstructure.com` fails, as does the bare `instructure.com`.
    const std::vector<Case> cases = {
        {"https://canvas.sydney.edu.au", "https://canvas.sydney.edu.au"},
        {"https://canvas.sydney.edu.au/", "https://canvas.sydney.edu.au"},
        {"  https://canvas.sydney.edu.au/ \t", "https://canvas.sydney.edu.au"},
        {"https://CANVAS.Sydney.edu.au", "https://canvas.sydney.edu.au"},
        {"https://rmit.instructure.com", "https://rmit.instructure.com"},
        {"https://anyuni.instructure.com/", "https://anyuni.instructure.com"},
        {"https://lms.arts.sydney.edu.au", "https://lms.arts.sydney.edu.au"},
        {"https://canvas.auckland.ac.nz:8443/", "https://canvas.auckland.ac.nz:8443"},
        {"https://canvas.sydney.edu.au/courses", ""},
        {"https://canvas.sydney.edu.au//", ""},
        {"http://canvas.sydney.edu.au", ""},
        {"https://me@canvas.sydney.edu.au", ""},
        {"https://me:pw@canvas.sydney.edu.au", ""},
        {"https://canvas.sydney.edu.au/?page=2", ""},
        {"https://canvas.sydney.edu.au/?", ""},
        {"https://canvas.sydney.edu.au/#top", ""},
        {"https://canvas.sydney.edu.au#", ""},
        {"https://canvas.example.edu", ""},
        {"https://instructure.com", ""},
        {"https://evilinstructure.com", ""},
        {"https://canvas.sydney.edu.au.evil.example", ""},
        {"https://canvas sydney.edu.au", ""},
        {"canvas.sydney.edu.au", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto r = canvas::parse_base_url(c.input);
        if (c.origin.empty()) {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error(), k_bad_base);
        } else {
            ASSERT_TRUE(r.ok()) << r.error();
            // The origin has no trailing slash, which lets `build_url` put a path that starts with
            // one straight after it.
            EXPECT_EQ(r->origin, c.origin);
        }
    }
}

TEST(CanvasHosts, TheSiteTableServesTheHostRuleAndTheOpener) {
    // Goes through the configured table itself, so a site added there is tested against both rules
    // without a change here. A site accepted by only one of them could be used but not opened, or
    // the other way round.
    for (auto site : config::k_canvas_sites) {
        SCOPED_TRACE(site);
        EXPECT_TRUE(canvas::allowed_canvas_host(site));
        EXPECT_TRUE(permissions::opener_allows("https://" + std::string(site) + "/courses/1"));
    }
    // An empty host must not slip through as a match.
    EXPECT_FALSE(canvas::allowed_canvas_host(""));
}

TEST(CanvasBuildUrl, KeepsTheRequestUnderTheApiOnTheSite) {
    struct Case {
        std::string path;
        std::vector<canvas::QueryPair> query;
        std::string expected; // empty: refused
    };
    // Accepted paths are expected directly behind this origin. That includes the one with a double
    // slash, where `other.example` has to stay a part of the path and not become the host.
    const std::string site = "https://canvas.sydney.edu.au";
    // Query text is form-encoded: a space becomes `+`, `~` becomes `%7E`, `*-._` stay, and
    // repeated names keep their order. A single dot segment is resolved, while two dots are
    // refused in plain or encoded form, as are encoded slashes, backslashes and NULs. Literals are
    // split before `b` because it is a hex digit and would be read into the escape. The last path
    // gives its length, 11, since it would otherwise end at the NUL and be accepted.
    const std::vector<Case> cases = {
        {"/api/v1/courses",
         {{"include[]", "term"}, {"include[]", "total_scores"}, {"per_page", "100"}},
         site + "/api/v1/courses?include%5B%5D=term&include%5B%5D=total_scores&per_page=100"},
        {"/api/v1/courses/7/files", {}, site + "/api/v1/courses/7/files"},
        {"/api/v1/files/é", {}, site + "/api/v1/files/%c3%a9"},
        {"/api/v1/search", {{"search_term", "a b&c=d/é*-._~"}},
         site + "/api/v1/search?search_term=a+b%26c%3Dd%2F%C3%A9*-._%7E"},
        {"/api/v1/./courses", {}, site + "/api/v1/courses"},
        {"/api/v1/courses/.", {}, site + "/api/v1/courses/"},
        {"/api/v1//other.example/x", {}, site + "/api/v1//other.example/x"},
        {"/api/v1", {}, ""},
        {"/api/v2/courses", {}, ""},
        {"api/v1/courses", {}, ""},
        {"/api/v1/courses?per_page=1", {}, ""},
        {"/api/v1/courses#x", {}, ""},
        {"/api/v1/../login", {}, ""},
        {"/api/v1/courses/..", {}, ""},
        {"/api/v1/%2e%2e/%2e%2e/login", {}, ""},
        {"/api/v1/.%2E/login", {}, ""},
        {"/api/v1/%2E./login", {}, ""},
        {"/api/v1/a%2Fb", {}, ""},
        {"/api/v1/a%2fb", {}, ""},
        {"/api/v1/a%5Cb", {}, ""},
        {"/api/v1/a%00b", {}, ""},
        {"/api/v1/a\\b", {}, ""},
        {"/api/v1/a b", {}, ""},
        {"/api/v1/a\tb", {}, ""},
        {"/api/v1/a\xC2\xA0" "b", {}, ""},      // no-break space
        {"/api/v1/a\xE2\x80\xA8" "b", {}, ""},  // line separator
        {"/api/v1/a\nb", {}, ""},
        {"/api/v1/a\x7F", {}, ""},
        {"/api/v1/a\xC2\x85", {}, ""}, // next line, a C1 control
        {std::string("/api/v1/a\0b", 11), {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto r = canvas::build_url(sydney(), c.path, c.query);
        if (c.expected.empty()) {
            // Prints the URL that was built if a path that should be refused gets through.
            ASSERT_FALSE(r.ok()) << *r;
            EXPECT_EQ(r.error(), k_bad_path);
        } else {
            ASSERT_TRUE(r.ok()) << r.error();
            EXPECT_EQ(*r, c.expected);
        }
    }
}

TEST(CanvasIntoResponse, ShapesTheBodyByStatus) {
    // 1500 characters but 3000 bytes. With 1000 letters added, a cut at 2000 characters keeps all
    // of these and 500 letters, 3500 bytes in all; a cut at 2000 bytes would keep only 1000 of the
    // accented ones.
    const std::string html_start = repeat("é", 1500);
    const std::string long_html = html_start + repeat("a", 1000);
    struct Case {
        std::string name;
        int status;
        std::string path;
        std::string body;
        std::string expected_body; // JSON text of the answer's body; empty when an error is expected
        std::string error;
    };
    // A success must be JSON once the guard is off, so an empty body or a login page is an error
    // that names the path without `/api/v1/`. Any other status falls back to the text, and that is
    // the original text with the guard still on. Each invalid byte becomes one replacement
    // character, so `\xFF\xFE` gives two.
    const std::vector<Case> cases = {
        {"guarded array", 200, "/api/v1/courses", "while(1);[1,2]", "[1,2]", ""},
        {"guard without its semicolon", 200, "/api/v1/courses", "while(1)", "",
         "Canvas returned non-JSON for courses"},
        {"HTML on success", 200, "/api/v1/courses", "<html><body>Log in</body></html>", "",
         "Canvas returned non-JSON for courses"},
        {"empty success", 200, "/api/v1/courses/1/files", "", "", "Canvas returned non-JSON for courses/1/files"},
        {"error as JSON", 404, "/api/v1/courses/9", R"({"errors":[{"message":"not found"}]})",
         R"({"errors":[{"message":"not found"}]})", ""},
        {"HTML refusal kept as text, guard included", 401, "/api/v1/courses", "while(1);<p>no</p>",
         R"("while(1);<p>no</p>")", ""},
        {"text cut at 2000 characters, not bytes", 401, "/api/v1/courses", long_html,
         nlohmann::json(html_start + repeat("a", 500)).dump(), ""},
        {"invalid UTF-8 inside JSON", 200, "/api/v1/courses", "{\"name\":\"a\xFF" "b\"}",
         "{\"name\":\"a\xEF\xBF\xBD" "b\"}", ""},
        {"invalid UTF-8 in a refusal", 500, "/api/v1/courses", "\xFF\xFE oops", "\"\xEF\xBF\xBD\xEF\xBF\xBD oops\"",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = canvas::into_response(static_cast<std::uint16_t>(c.status), std::nullopt, c.path, c.body);
        if (!c.error.empty()) {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error(), c.error);
            continue;
        }
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r->status, c.status);
        // The answer always serialises; the writer would throw on bytes that are not UTF-8.
        EXPECT_EQ(r->body.dump(), c.expected_body);
        // Serialises the full answer, status and link included, as the command does when it
        // replies.
        EXPECT_NO_THROW((void)canvas::to_json(*r).dump());
    }
}

TEST(CanvasIntoResponse, AnswersStatusBodyAndLinkInThatOrder) {
    auto r = canvas::into_response(200, "<https://x/api/v1/courses?page=2>; rel=\"next\"", "/api/v1/courses", "[]");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(canvas::to_json(*r).dump(),
              R"({"status":200,"body":[],"link":"<https://x/api/v1/courses?page=2>; rel=\"next\""})");
    // Without a header the link is still present in the answer, as null.
    auto bare = canvas::into_response(200, std::nullopt, "/api/v1/courses", "{}");
    ASSERT_TRUE(bare.ok());
    EXPECT_EQ(canvas::to_json(*bare).dump(), R"({"status":200,"body":{},"link":null})");
}

TEST(CanvasHeaderStr, ReadsOnlyPlainTextHeaders) {
    net::Head head;
    // Filled in by hand to cover values that a server in a test might not be able to send.
    head.headers = {
        {"Link", "<https://x/?page=2>; rel=\"next\""},
        {"X-Tab", "a\tb"},
        {"X-Empty", ""},
        {"X-Accent", "caf\xC3\xA9"},
        {"X-Control", "a\x01"},
        {"X-Del", "a\x7F"},
    };
    struct Case {
        std::string name;
        std::optional<std::string> expected;
    };
    // `link` finds `Link`, so names are matched without regard to case. A tab is allowed, but any
    // other control character, DEL or a byte above ASCII makes the header count as absent. An
    // empty header is different from a missing one: it gives an empty string.
    const std::vector<Case> cases = {
        {"link", "<https://x/?page=2>; rel=\"next\""},
        {"X-Tab", "a\tb"},
        {"X-Empty", ""},
        {"X-Accent", std::nullopt},
        {"X-Control", std::nullopt},
        {"X-Del", std::nullopt},
        {"Missing", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(canvas::header_str(head, c.name), c.expected);
    }
}

TEST(CanvasSanitizeFilename, MakesANameSafeInAnyFolder) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // Windows device names get an underscore whatever their case or extension, but `COM10`, `com0`
    // and `CONSOLE` aren't such names. The limit is 150 bytes and spares a short extension: 196
    // letters and `.pdf` keep 146 letters. A cut that ends in a space loses the space too, giving
    // 149. A 19-letter extension is not kept. In 149 letters followed by `é`, the two-byte
    // character would cross the limit and is dropped whole.
    const std::vector<Case> cases = {
        {"CON.txt", "_CON.txt"},
        {"lpt9", "_lpt9"},
        {"Nul.tar.gz", "_Nul.tar.gz"},
        {"COM10.txt", "COM10.txt"},
        {"com0", "com0"},
        {"CONSOLE.txt", "CONSOLE.txt"},
        {"...Week 1..notes.pdf  ", "Week 1.notes.pdf"},
        {"a/b\\c.pdf", "abc.pdf"},
        {"tab\there\x01.pdf", "tabhere.pdf"},
        {"next\xC2\x85line.pdf", "nextline.pdf"},
        {"12:30 lecture.pdf", "12:30 lecture.pdf"},
        {"résumé.pdf", "résumé.pdf"},
        {"\xE2\x80\x83 notes .. \xE2\x80\x83", "notes"},
        {". . .", "file-42"},
        {"", "file-42"},
        {repeat("a", 196) + ".pdf", repeat("a", 146) + ".pdf"},
        {repeat("a", 145) + " " + repeat("b", 50) + ".pdf", repeat("a", 145) + ".pdf"},
        {repeat("a", 180) + "." + repeat("b", 19), repeat("a", 150)},
        {repeat("a", 149) + repeat("é", 30), repeat("a", 149)},
        {repeat("a", 150), repeat("a", 150)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // The id matters only when nothing usable is left of the name, as with `. . .`, which
        // becomes `file-42`.
        EXPECT_EQ(canvas::sanitize_filename(c.input, 42), c.expected);
    }
}

TEST(CanvasDownloadHosts, FollowsOnlyHttpsToTheSiteCanvasAndFileHosts) {
    struct Case {
        std::string url;
        std::string error; // empty: allowed
    };
    // Suffixes match only behind a dot, so `amazonaws.com` itself and `evilcloudfront.net` fail,
    // and case doesn't matter. A listed host is still refused over http or with a user name or
    // password, even when the user name is empty as in `:pw@`.
    const std::vector<Case> cases = {
        {"https://canvas.sydney.edu.au/files/1/download?verifier=x", ""},
        {"https://rmit.instructure.com/files/1/download", ""},
        {"https://inst-fs-syd-prod.inscloudgate.net/files/x?token=y", ""},
        {"https://cdn.canvas-user-content.com/x", ""},
        {"https://uploads.s3.ap-southeast-2.amazonaws.com/x", ""},
        {"https://D1.CloudFront.NET/x", ""},
        {"https://files.example.com/x", k_unexpected + " (files.example.com)"},
        {"https://amazonaws.com/x", k_unexpected + " (amazonaws.com)"},
        {"https://evilcloudfront.net/x", k_unexpected + " (evilcloudfront.net)"},
        {"http://inst-fs.inscloudgate.net/x", k_unexpected + " (inst-fs.inscloudgate.net)"},
        {"https://me@d1.cloudfront.net/x", k_unexpected + " (d1.cloudfront.net)"},
        {"https://:pw@d1.cloudfront.net/x", k_unexpected + " (d1.cloudfront.net)"},
        {"not a link", k_unexpected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto r = canvas::download_url_ok(c.url, "canvas.sydney.edu.au");
        if (c.error.empty()) {
            EXPECT_TRUE(r.ok()) << r.error();
        } else {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error(), c.error);
        }
    }
    // The second argument is the user's own site, which must match regardless of case.
    EXPECT_TRUE(canvas::allowed_download_host("CANVAS.example.ac.nz", "canvas.example.ac.nz"));
    // With no site known, an empty host would equal it; that must not count as a match.
    EXPECT_FALSE(canvas::allowed_download_host("", ""));
}

TEST(CanvasRefuseSymlinkOrDir, RefusesALinkOrAFolderInPlaceOfTheFile) {
    TempDir dir;
    dir.write("file.pdf", "x");
    fs::create_directory(dir.path() / "folder.pdf");
    // The target is relative to the link's own folder, so this leads to the ordinary file above. A
    // check that followed the link would see that file and accept it.
    fs::create_symlink("file.pdf", dir.path() / "link.pdf");
    // A check that followed this link would find nothing and take it for a free name like
    // `missing.pdf`, so the link itself has to be examined.
    fs::create_symlink("nowhere.pdf", dir.path() / "dangling.pdf");
    struct Case {
        std::string name;
        bool ok;
    };
    // A free name and an ordinary file are both fine, since a download may create the one and
    // replace the other.
    const std::vector<Case> cases = {
        {"missing.pdf", true}, {"file.pdf", true}, {"folder.pdf", false}, {"link.pdf", false}, {"dangling.pdf", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = canvas::refuse_symlink_or_dir(dir.path() / c.name);
        EXPECT_EQ(r.ok(), c.ok);
        if (!r.ok()) {
            // The same message as for a destination outside the allowed folders, which is also
            // what the download test expects for links and folders.
            EXPECT_EQ(r.error(), std::string(canvas::k_outside_roots));
        }
    }
}
