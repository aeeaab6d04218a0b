// Runs, the typical run and the preview cache, driven by a counting stand-in runner on a fake clock.
#include "quicklook/preview.h"
#include "quicklook/render.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace quicklook;
using namespace std::chrono_literals;

namespace {

// An output folder "<name>.qlpreview" in `run` holding Preview.html and the given attachments.
fs::path write_output(const fs::path& run, const std::string& html,
                      const std::vector<std::pair<std::string, std::string>>& attachments = {}) {
    // The folder name is the same for all callers, so `run` must differ between calls that need
    // separate outputs; create_directories makes `run` too when it is missing.
    const fs::path out = run / "deck.qlpreview";
    fs::create_directories(out);
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // caller reads the folder. Binary mode keeps them unchanged, which the digest comparisons
    // need.
    std::ofstream(out / "Preview.html", std::ios::binary) << html;
    for (const auto& [name, bytes] : attachments)
        std::ofstream(out / name, std::ios::binary) << bytes;
    return out;
}

// A fake clock that only moves when told to.
struct FakeClock {
    // The starting value does not matter, since the timing cases depend on how far `t` has moved.
    std::chrono::steady_clock::time_point t = std::chrono::steady_clock::now();
    // The returned function reads `t` through `this` at the time of the call, so it sees later
    // changes; the FakeClock must outlive it and stay in place.
    Clock clock() {
        return [this] { return t; };
    }
};

// A runner that counts its runs, takes `per_run` on the fake clock, and writes the output the
// n-th run is to write (none: it writes nothing; an error: it fails).
struct CountingRunner {
    // Null leaves time alone: the runner then moves no clock, and `per_run` has no effect.
    FakeClock* clock = nullptr;
    std::chrono::milliseconds per_run{0};
    // Must hold at least one element before the runner is called, because the index is taken from
    // size() - 1, which wraps round for an empty vector.
    std::vector<std::optional<std::string>> outputs; // by run, the last repeats
    bool fail_after_first = false;
    std::atomic<int> runs{0};
    std::atomic<int> running{0};
    // Highest value `running` has reached; 1 after several threads have finished proves that their
    // runs did not overlap.
    std::atomic<int> most_at_once{0};
    std::chrono::milliseconds hold{0};

    // The returned function works on this object through `this`, so the counts can be read
    // afterwards, and the CountingRunner must outlive it.
    Runner runner() {
        return [this](const fs::path& run, const fs::path&) -> util::Result<void> {
            // Runs are numbered from 1, so that n > 1 below means a repeat and n - 1 is the index
            // of the output.
            const int n = ++runs;
            const int now = ++running;
            // Raises the maximum without a lock. A failed exchange reloads `seen`: with now = 2
            // and seen = 1, another thread storing 3 first makes seen 3, and the loop ends without
            // lowering it.
            int seen = most_at_once.load();
            while (now > seen && !most_at_once.compare_exchange_weak(seen, now)) {
            }
            if (hold.count() > 0)
                std::this_thread::sleep_for(hold);
            // Lowered before the output is written, so the overlap check covers the counting and
            // the hold above, not the file writing below.
            --running;
            // Time moves before the failure check, so a failing run uses up time just as a good
            // one does.
            if (clock)
                clock->t += per_run;
            if (fail_after_first && n > 1)
                return util::err("Quick Look could not preview that file (stand-in)");
            // With three outputs, run 2 takes index min(1, 2) = 1 and run 5 takes min(4, 2) = 2,
            // the last one again.
            const auto& out = outputs[std::min<std::size_t>(static_cast<std::size_t>(n - 1), outputs.size() - 1)];
            // An empty optional still returns success, which imitates a converter that reports no
            // error but leaves no output folder.
            if (out)
                write_output(run, *out);
            return {};
        };
    }
};

Digest digest_of(std::string_view s) { return sha256(s); }

} // namespace

// Compares the fingerprints of two folders per case. Attachment numbers and PDF dates may differ
// without effect, while changed picture or PDF bytes must show, so the attachment's content has to
// enter the digest in place of its name. The style sheet case needs this one level down as well:
// names inside the CSS are replaced before it is digested.
TEST(Fingerprints, AreBlindToAttachmentNumbersAndPdfDates) {
    TempDir dir;
    struct Case {
        std::string name;
        std::string html_a, html_b;
        std::vector<std::pair<std::string, std::string>> files_a, files_b;
        bool alike;
    };
    const std::string png = "\x89PNG same bytes";
    const Case cases[] = {
        {"renumbered pictures", "<img src=\"Attachment3.png\">", "<img src=\"Attachment7.png\">",
         {{"Attachment3.png", png}}, {{"Attachment7.png", png}}, true},
        {"different picture bytes", "<img src=\"Attachment3.png\">", "<img src=\"Attachment3.png\">",
         {{"Attachment3.png", png}}, {{"Attachment3.png", png + "!"}}, false},
        {"pdf dates and id", "<img src=\"Attachment1.pdf\">", "<img src=\"Attachment1.pdf\">",
         {{"Attachment1.pdf", "%PDF-1.7 /CreationDate (D:2026) /ModDate (D:2026) /ID [<aa><bb>] end"}},
         {{"Attachment1.pdf", "%PDF-1.7 /CreationDate (D:2027) /ModDate (D:2028) /ID [<cc><dd>] end"}}, true},
        {"pdf content", "<img src=\"Attachment1.pdf\">", "<img src=\"Attachment1.pdf\">",
         {{"Attachment1.pdf", "%PDF-1.7 one"}}, {{"Attachment1.pdf", "%PDF-1.7 two"}}, false},
        {"style sheets naming renumbered pictures",
         "<link href=\"Attachment2.css\">", "<link href=\"Attachment5.css\">",
         {{"Attachment2.css", "a{background:url(Attachment4.png)}"}},
         {{"Attachment5.css", "a{background:url(Attachment9.png)}"}}, true},
        {"missing attachments alike", "<img src=\"Attachment1.png\">", "<img src=\"Attachment2.png\">", {}, {}, true},
    };
    // Advances twice per case, so the two sides get separate folders: 0 and 1 for the first case,
    // 2 and 3 for the second.
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto a = write_output(dir.path() / std::to_string(i++), c.html_a, c.files_a);
        const auto b = write_output(dir.path() / std::to_string(i++), c.html_b, c.files_b);
        const auto fa = fingerprints(a);
        const auto fb = fingerprints(b);
        // Both results must hold a value before they are dereferenced below.
        ASSERT_TRUE(fa && fb);
        EXPECT_EQ(*fa == *fb, c.alike);
    }
}

// Pins the exact text that goes into each digest: a chunk starts at a slide marker and keeps it,
// and text ahead of the first marker forms a chunk of its own. No attachment files are written
// here, so a recognised name becomes "missing": "Attachment2.jpg. end" gives "missing. end", with
// the final dot left in the text.
TEST(Fingerprints, CutAtSlidesAndReplaceOnlyAttachmentNames) {
    TempDir dir;
    struct Case {
        std::string name;
        std::string html;
        std::vector<std::string> chunks; // the normalised chunks expected
    };
    const std::string marker = "<div class=\"slide\">";
    const Case cases[] = {
        {"a document without slides", "<p>one</p>", {"<p>one</p>"}},
        {"starting with a slide", marker + "a" + marker + "b", {marker + "a", marker + "b"}},
        {"text ahead of the first slide", "<h1>x</h1>" + marker + "a", {"<h1>x</h1>", marker + "a"}},
        {"no digits", "Attachment.png", {"Attachment.png"}},
        {"nine letters after the dot", "Attachment1.abcdefghi", {"Attachment1.abcdefghi"}},
        {"a dot at the end is no part of the name", "Attachment2.jpg. end", {"missing. end"}},
        {"an empty page", "", {}},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = write_output(dir.path() / std::to_string(i++), c.html);
        const auto prints = fingerprints(out);
        // An empty page passes this check with a list of no digests, which differs from the
        // missing result for a folder without a readable page.
        ASSERT_TRUE(prints);
        Fingerprints expected;
        // Hashing the expected chunks keeps the table readable; a mismatch shows only as differing
        // digests, so the case name in the trace is what identifies it.
        for (const auto& chunk : c.chunks)
            expected.push_back(digest_of(chunk));
        EXPECT_EQ(*prints, expected);
    }
}

TEST(Fingerprints, NoneWithoutAReadablePage) {
    TempDir dir;
    const auto out = dir.path() / "x.qlpreview";
    fs::create_directories(out);
    // The folder exists but holds no Preview.html yet.
    EXPECT_FALSE(fingerprints(out));
    // The target is a real, readable page, so the refusal below is due to the link and not to a
    // dangling path.
    std::ofstream(dir.path() / "real.html") << "<p>x</p>";
    fs::create_symlink(dir.path() / "real.html", out / "Preview.html");
    EXPECT_FALSE(fingerprints(out)) << "a linked page is not read";
}

// A closed value goes together with its key, and the text on both sides joins up:
// "a/ModDate(D:1)b" becomes "ab". Without a closing mark nothing is removed, and a bracket that
// closes after 250 characters is too far away to count. The checksum value ends at the line break,
// which stays.
TEST(StripPdfDates, DropsOnlyClosedValuesWithinTheirWindow) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"a/CreationDate (D:1)b", "ab"},
        {"a/ModDate(D:1)b", "ab"},
        {"a/ID [<1> <2>]b", "ab"},
        {"a/ID <no close>", "a/ID <no close>"},
        {"<</DocChecksum /8100F83080109A95020ECE672184DF3C\n>>", "<<\n>>"},
        {"/DocChecksum no name", "/DocChecksum no name"},
        {"a/ModDate (" + std::string(250, 'x') + ")", "a/ModDate (" + std::string(250, 'x') + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(strip_pdf_dates(c.in), c.out);
    }
}

// Expects an index into the lists. The commonest list length narrows the candidates first, and
// then the list agreeing best with the others wins; ties go to the earliest run.
TEST(MostTypical, ChoosesByModalLengthThenConsensus) {
    const Digest a = digest_of("a");
    const Digest b = digest_of("b");
    const Digest c = digest_of("c");
    struct Case {
        std::string name;
        std::vector<Fingerprints> lists;
        std::size_t chosen;
    };
    // Round brackets matter: this is ten copies of `a`, one for each slide of a ten-slide deck.
    const Fingerprints ten_a(10, a);
    Fingerprints ten_b = ten_a;
    // Makes the third run of the second case differ from the first at index 4 alone.
    ten_b[4] = b;
    // In the consensus case the second position has `b` twice and `c` once, so list 1 beats list 0
    // although it comes later. For no lists the answer is 0, which is not a valid index there, so
    // a caller must have at least one run before using it.
    const Case cases[] = {
        {"one run", {{a}}, 0},
        {"10, 9, 10 differing at one slide: run 1", {ten_a, Fingerprints(9, a), ten_b}, 0},
        {"9, 10, 9, 10: the first modal length wins", {Fingerprints(9, c), ten_a, Fingerprints(9, a), ten_a}, 0},
        {"consensus beats order", {{a, c}, {a, b}, {a, b}}, 1},
        {"empty", {}, 0},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        EXPECT_EQ(most_typical(cs.lists), cs.chosen);
    }
}

// The first run decides whether repeats are affordable: 5.2 s stops at one run, 4.9 s goes on.
// Repeats end when two runs agree, when one fails or when the time is used up.
TEST(TypicalRun, RunsAgainOnlyWhenTheFirstRunWasQuick) {
    struct Case {
        std::string name;
        std::chrono::milliseconds per_run;
        std::vector<std::optional<std::string>> outputs;
        bool fail_after_first;
        int runs;
        std::string chosen_run;
    };
    // In the budget case three runs take 14.7 s, still under 15 s, so a fourth starts; it ends at
    // 19.6 s and no fifth follows. All four outputs differ, so the earliest is chosen. In the
    // unstable case runs 2 and 3 agree, and the earlier of the two, run2, is returned.
    const Case cases[] = {
        {"5.2 s: no further run", 5200ms, {"<p>x</p>"}, false, 1, "run1"},
        {"4.9 s and two alike: two runs", 4900ms, {"<p>x</p>"}, false, 2, "run1"},
        {"unstable: runs until two agree", 1000ms, {"<p>1</p>", "<p>2</p>", "<p>2</p>"}, false, 3, "run2"},
        {"time budget: no run after 15 s", 4900ms, {"<p>1</p>", "<p>2</p>", "<p>3</p>", "<p>4</p>"}, false, 4,
         "run1"},
        {"a failing second run keeps the first", 1000ms, {"<p>x</p>"}, true, 2, "run1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder, clock and runner for every case, since run counts and elapsed time would
        // otherwise carry over.
        TempDir dir;
        FakeClock clock;
        CountingRunner r;
        r.clock = &clock;
        r.per_run = c.per_run;
        r.outputs = c.outputs;
        r.fail_after_first = c.fail_after_first;
        const auto got = typical_run(dir.path(), dir.path() / "deck.pptx", r.runner(), clock.clock());
        ASSERT_TRUE(got.ok()) << got.error();
        EXPECT_EQ(r.runs.load(), c.runs);
        // The result is the output folder itself, so the run it came from is the name of its
        // parent.
        EXPECT_EQ(got.value().parent_path().filename(), c.chosen_run);
    }
}

// Success without an output folder gives the general sentence, while an error from the first run
// reaches the caller word for word. This differs from a failing repeat, where the first run's
// output is still used.
TEST(TypicalRun, AFirstRunWithoutOutputOrWithAnErrorFails) {
    TempDir dir;
    CountingRunner none;
    none.outputs = {std::nullopt};
    const auto a = typical_run(dir.path() / "a", "x.pptx", none.runner());
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), "Quick Look could not preview that file");
    const Runner failing = [](const fs::path&, const fs::path&) -> util::Result<void> {
        return util::err("Quick Look took too long to preview that file");
    };
    const auto b = typical_run(dir.path() / "b", "x.pptx", failing);
    ASSERT_FALSE(b.ok());
    EXPECT_EQ(b.error(), "Quick Look took too long to preview that file");
}

// Fixes the key text, the fields being joined by "|" behind the "v2" prefix. A change to this
// format gives every file a new key, so existing entries are no longer found.
TEST(CacheKey, IsTheDigestOfTheKeyText) {
    const std::string text = "v2|/n/deck.pptx|1700000000123456789|42";
    const Digest d = sha256(text);
    EXPECT_EQ(cache_key("/n/deck.pptx", nanos_since_epoch(1'700'000'000, 123'456'789), 42),
              hex(std::span<const std::uint8_t>(d.data(), d.size())));
    EXPECT_EQ(nanos_since_epoch(-5, 0), Nanos(0)) << "a time before the epoch counts as 0";
    // 40,000,000,000 s is 4 x 10^19 ns, above the largest unsigned 64-bit value of about 1.8 x
    // 10^19, so Nanos has to be wider than 64 bits and the key must print all its digits.
    const Nanos far = nanos_since_epoch(40'000'000'000, 1);
    const Digest f = sha256("v2|/x|40000000000000000001|1");
    EXPECT_EQ(cache_key("/x", far, 1), hex(std::span<const std::uint8_t>(f.data(), f.size())));
}

namespace {

struct Cache {
    // Declared first because the initialisers of `root` and `file` read it, and members are
    // initialised in order of declaration.
    TempDir dir;
    fs::path root = dir.path() / "ql";
    fs::path file = dir.path() / "deck.pptx";
    CountingRunner counter;
    Cache() {
        std::ofstream(file) << "deck";
        // The same output for every run, so a miss takes two runs: the first and one that agrees
        // with it.
        counter.outputs = {"<p>hello</p>"};
    }
    util::Result<Preview> call(const std::string& key) { return preview_cached(root, key, file, counter.runner()); }
};

// 64 characters, the length of a SHA-256 digest in hex. `c` must be a hex digit, or pruning does
// not see the folder as a cache entry.
std::string key_of(char c) { return std::string(64, c); }

// A key-named entry for number i.
std::string fmt_key(int i) {
    const Digest d = sha256(std::to_string(i));
    return hex(std::span<const std::uint8_t>(d.data(), d.size()));
}

// Backdates the access and modification times. Call it after the last change inside a folder,
// because adding a file there sets the folder's time to now again.
void age(const fs::path& p, int seconds_ago) {
    const auto t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) - seconds_ago;
    struct utimbuf times {t, t};
    ::utime(p.c_str(), &times);
}

} // namespace

TEST(PreviewCache, AHitRunsNothingAndPrunesNothing) {
    Cache c;
    const auto first = c.call(key_of('a'));
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(first.value().kind, PreviewKind::Document);
    // A miss costs two runs; the same count after the second call below shows that the hit started
    // none.
    EXPECT_EQ(c.counter.runs.load(), 2);
    EXPECT_TRUE(fs::exists(c.root / key_of('a') / "preview.json"));
    // The run folders are working space and must be gone once the record is written.
    for (int n = 1; n <= 5; ++n)
        EXPECT_FALSE(fs::exists(c.root / key_of('a') / ("run" + std::to_string(n))));

    // 49 entries now, but a hit prunes nothing.
    for (int i = 0; i < 48; ++i) {
        const auto k = fmt_key(i);
        fs::create_directories(c.root / k);
        age(c.root / k, 100 + i);
    }
    const auto again = c.call(key_of('a'));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), first.value());
    EXPECT_EQ(c.counter.runs.load(), 2);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(c.root))
        ++entries;
    EXPECT_EQ(entries, 49u);
}

// An entry counts as present when its preview.json can be read in full. Each case damages a good
// entry, and the next call must run the converter again and leave a complete record.
TEST(PreviewCache, AStaleEntryRendersAgain) {
    struct Case {
        std::string name;
        std::function<void(const fs::path& entry)> spoil;
    };
    const Case cases[] = {
        {"truncated preview.json",
         [](const fs::path& e) {
             // One getline reads the whole record, because the writer puts it on a single line and
             // escapes line breaks inside strings.
             std::string text;
             std::getline(std::ifstream(e / "preview.json"), text);
             std::ofstream(e / "preview.json", std::ios::trunc) << text.substr(0, text.size() / 2);
         }},
        {"only a left-over preview.json.part",
         [](const fs::path& e) { fs::rename(e / "preview.json", e / "preview.json.part"); }},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        Cache c;
        ASSERT_TRUE(c.call(key_of('b')).ok());
        const int before = c.counter.runs.load();
        cs.spoil(c.root / key_of('b'));
        const auto again = c.call(key_of('b'));
        ASSERT_TRUE(again.ok());
        EXPECT_GT(c.counter.runs.load(), before);
        EXPECT_TRUE(fs::exists(c.root / key_of('b') / "preview.json"));
        // The new write must also clear or replace the left-over part file.
        EXPECT_FALSE(fs::exists(c.root / key_of('b') / "preview.json.part"));
    }
}

TEST(PreviewCache, ErrorsAreNeverCached) {
    Cache c;
    c.counter.outputs = {std::nullopt};
    // The second call shows that the failure was not remembered: the total below is 2, one run per
    // call, since a failed first run is not repeated.
    for (int i = 0; i < 2; ++i) {
        const auto r = c.call(key_of('c'));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "Quick Look could not preview that file");
        // Not even an empty entry folder may stay behind.
        EXPECT_FALSE(fs::exists(c.root / key_of('c')));
    }
    EXPECT_EQ(c.counter.runs.load(), 2);
    // A blank document is the rendering's failure, not cached either.
    c.counter.outputs = {"<!-- only a comment -->  "};
    EXPECT_FALSE(c.call(key_of('c')).ok());
    EXPECT_FALSE(fs::exists(c.root / key_of('c')));
}

// The 48 prepared entries are 100 to 147 s old, and the new one makes 49. The oldest, number 47,
// has to go while number 46 stays, which fixes the limit at 48.
TEST(PreviewCache, PruningKeepsTheNewestAndTouchesNothingElse) {
    Cache c;
    fs::create_directories(c.root);
    for (int i = 0; i < 48; ++i) {
        fs::create_directories(c.root / fmt_key(i));
        age(c.root / fmt_key(i), 100 + i);
    }
    // The right length for a key, but "g" is not a hex digit, so pruning must leave it alone.
    const std::string with_g = std::string(63, 'a') + "g";
    for (const auto& other : {std::string("tmp"), with_g}) {
        fs::create_directories(c.root / other);
        // Far older than the entries, so these folders would be the first to go if pruning looked
        // at age alone.
        age(c.root / other, 100000);
    }
    ASSERT_TRUE(c.call(key_of('d')).ok());
    EXPECT_TRUE(fs::exists(c.root / key_of('d')));
    EXPECT_FALSE(fs::exists(c.root / fmt_key(47))) << "the oldest entry goes";
    EXPECT_TRUE(fs::exists(c.root / fmt_key(46)));
    EXPECT_TRUE(fs::exists(c.root / "tmp"));
    EXPECT_TRUE(fs::exists(c.root / with_g));
}

TEST(PreviewCache, CallsAreServedOneAtATime) {
    Cache c;
    // Keeps each run open long enough for a second one to overlap it if the calls were not
    // serialised.
    c.counter.hold = 50ms;
    std::vector<std::thread> callers;
    std::atomic<int> ok{0};
    // The key is captured by value because the loop variable changes, while `c` and `ok` are
    // shared and must live until the joins below.
    for (char k : {'e', 'f', 'e'})
        callers.emplace_back([&c, &ok, k] { ok += c.call(key_of(k)).ok() ? 1 : 0; });
    for (auto& t : callers)
        t.join();
    EXPECT_EQ(ok.load(), 3);
    EXPECT_EQ(c.counter.most_at_once.load(), 1);
    // Two files, two runs each; the second call for the same file found the first one's record.
    EXPECT_EQ(c.counter.runs.load(), 4);
}
