// Office conversion against a stand-in converter (a shell script in LibreOffice's place), and the
// confinement shared by every notes-file command.
#include "canvas.h"
#include "office.h"
#include "quicklook.h"
#include "support/log_recorder.h"
#include "support/temp_dir.h"
#include "util/files.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string slurp(const fs::path& p) { return util::read_text(p).value_or(""); }

// A file that doesn't exist can't be opened, so the loop ends at once and the count is 0. The
// tests rely on this to show that the converter was not started.
int lines_of(const fs::path& p) {
    std::ifstream in(p);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        ++n;
    return n;
}

// What the stand-in converter does on one profile.
constexpr const char* k_good = "printf '%%PDF-1.4 stand-in' > \"$out/$stem.pdf\"; exit 0";
// The colon command prints nothing, but the redirection still creates the file, so the converter
// leaves a PDF of zero bytes and reports success.
constexpr const char* k_empty = ": > \"$out/$stem.pdf\"; exit 0";
constexpr const char* k_nothing = "exit 0";
// The leading blanks, the carriage return and the second line are there on purpose: the log must
// show just "first line".
constexpr const char* k_fails = "printf '  first line\\r\\nsecond line\\n' >&2; exit 3";
constexpr const char* k_silent_fail = "exit 1";

// A notes folder, a stand-in converter that logs each run, and a setup that uses it.
struct Bench {
    // Members are initialised in the order they are declared, so dir has to stay first and notes
    // has to stay before roots.
    TempDir dir;
    fs::path notes = dir.path() / "notes";
    fs::path runs = dir.path() / "runs.log";
    fs::path pids = dir.path() / "pids.log";
    office::Setup setup;
    std::vector<fs::path> roots{notes};

    // The first snippet runs when the profile path contains "shared-profile", the second for any
    // other profile. A test can so make either attempt succeed or fail by itself.
    Bench(const std::string& on_shared = k_good, const std::string& on_fresh = k_good) {
        fs::create_directories(notes);
        const fs::path script = dir.path() / "soffice";
        // The loop remembers the previous argument, so the one after --outdir becomes the output
        // folder, and the last argument of all is taken as the source. For "lecture 3.pptx" the
        // stem is "lecture 3", and the snippet writes "lecture 3.pdf" there. One line per run, the
        // profile argument and then TMPDIR, goes to runs.log before the snippet can exit.
        std::ofstream(script) << "#!/bin/sh\n"
                                 "for a; do\n"
                                 "  case \"$prev\" in --outdir) out=\"$a\";; esac\n"
                                 "  case \"$a\" in -env:UserInstallation=*) prof=\"$a\";; esac\n"
                                 "  prev=\"$a\"; src=\"$a\"\n"
                                 "done\n"
                                 "echo \"$prof $TMPDIR\" >> '" + runs.string() + "'\n"
                                 "stem=$(basename \"$src\"); stem=\"${stem%.*}\"\n"
                                 "case \"$prof\" in\n"
                                 "  *shared-profile*) " + on_shared + " ;;\n"
                                 "  *) " + on_fresh + " ;;\n"
                                 "esac\n";
        fs::permissions(script, fs::perms::owner_all);
        setup.program = script.string();
        // The folder name must contain "shared-profile", since the script's case pattern looks for
        // it. The folder is not created here.
        setup.shared_profile = dir.path() / "cache" / "shared-profile";
    }
    fs::path write(const std::string& rel, const std::string& bytes = "x") const { return dir.write("notes/" + rel, bytes); }
    util::Result<std::string> convert(const fs::path& path) { return office::office_to_pdf(path.string(), roots, setup); }
    int run_count() const { return lines_of(runs); }
};

// Sets access and modification time to the same whole second, so tests can make two files exactly
// equal in age without waiting.
void set_mtime(const fs::path& p, std::time_t t) {
    struct utimbuf times {t, t};
    ::utime(p.c_str(), &times);
}

} // namespace

TEST(Office, FamiliesByExtension) {
    struct Case {
        std::string path;
        std::optional<office::Family> family;
    };
    // The extension is matched without regard to case. "/n/.pptx" has no family because a name
    // that only starts with a dot has no extension under the std::filesystem rules.
    const Case cases[] = {{"/n/slides.KEY", office::Family::Deck},   {"/n/a.pptx", office::Family::Deck},
                          {"/n/b.doc", office::Family::Document},    {"/n/c.Pages", office::Family::Document},
                          {"/n/book.xlsm", office::Family::Workbook}, {"/n/d.numbers", office::Family::Workbook},
                          {"/n/notes.md", std::nullopt},             {"/n/.pptx", std::nullopt},
                          {"/n/slides", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(office::family_of(c.path), c.family);
    }
}

TEST(Office, ConfinesAnExistingFile) {
    TempDir dir;
    const fs::path notes = dir.path() / "notes";
    dir.write("notes/Unit/notes.md", "n");
    dir.write("outside/secret.md", "s");
    // This link points to a file inside the notes folder, so its refusal below shows that a link
    // is turned down for being a link, not for where it leads.
    fs::create_symlink(notes / "Unit" / "notes.md", notes / "Unit" / "link.md");
    fs::create_symlink(dir.path() / "outside", notes / "away");
    // A directory with a file's extension, so the name alone can't get it accepted.
    fs::create_directories(notes / "Unit" / "folder.md");
    fs::create_symlink(notes, dir.path() / "notes-link");
    struct Case {
        std::string name;
        fs::path path;
        fs::path root;
        bool ok;
    };
    const Case cases[] = {
        {"a plain file", notes / "Unit/notes.md", notes, true},
        {"through a linked notes folder", dir.path() / "notes-link/Unit/notes.md", dir.path() / "notes-link", true},
        {"a link to a file inside", notes / "Unit/link.md", notes, false},
        {"a folder leading outside", notes / "away/secret.md", notes, false},
        {"a directory", notes / "Unit/folder.md", notes, false},
        {"missing", notes / "Unit/none.md", notes, false},
        {"a parent component", notes / "Unit/../Unit/notes.md", notes, false},
        {"relative", "Unit/notes.md", notes, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<fs::path> roots{c.root};
        const auto r = office::confine_existing_file(c.path, roots);
        EXPECT_EQ(r.ok(), c.ok) << (r.ok() ? r.value().string() : r.error());
        if (r.ok())
            EXPECT_EQ(r.value(), notes / "Unit/notes.md") << "under the canonical folder";
        else
            EXPECT_EQ(r.error(), "That file is not inside your notes folder");
    }
}

TEST(Office, NotesRelativePathsOfPreviews) {
    TempDir dir;
    const fs::path notes = dir.path() / "notes";
    // Files of the wrong kind are created as well, so that their cases fail on the kind and not
    // because the file is missing.
    for (const auto* f : {"Unit 1/deck.pptx", "Deck.PPTX", "book.Numbers", "notes.md", "slides", ".pptx", "report.xlsm"})
        dir.write(fs::path("notes") / f, "x");
    const std::vector<fs::path> roots{notes};
    const std::string outside = "That file is not inside your notes folder";
    const std::string kind = "Tuvora only previews decks, documents and workbooks";
    struct Case {
        std::string rel;
        std::string error; // empty: accepted
    };
    // Doubled slashes and an inner "." pass, but a leading "./" does not. The NUL case gives its
    // length, 10, because the string constructor would otherwise stop at the NUL and test just
    // "De". An xlsm is refused here although family_of counts it as a workbook, so previews accept
    // fewer extensions than the families do.
    const Case cases[] = {
        {"Unit 1/deck.pptx", ""}, {"Unit 1//deck.pptx", ""}, {"Unit 1/./deck.pptx", ""},
        {"Deck.PPTX", ""},        {"book.Numbers", ""},      {"./Deck.PPTX", outside},
        {"../deck.pptx", outside}, {"a/../Deck.PPTX", outside}, {(notes / "Deck.PPTX").string(), outside},
        {"", outside},            {std::string("De\0ck.pptx", 10), outside},
        {"notes.md", kind},       {"slides", kind},          {".pptx", kind},
        {"report.xlsm", kind},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rel);
        const auto r = quicklook::confine_rel(c.rel, roots);
        if (c.error.empty())
            EXPECT_TRUE(r.ok()) << r.error();
        else
            EXPECT_EQ(r.ok() ? std::string("accepted") : r.error(), c.error);
    }
    // With no roots nothing can be inside the notes folder, so even a name accepted above is
    // refused.
    EXPECT_EQ(quicklook::confine_rel("Deck.PPTX", {}).error(), outside);
}

TEST(OfficeConvert, TriesTheThrowawayProfileWhenTheSharedOneFails) {
    struct Case {
        std::string name;
        std::string on_shared, on_fresh;
        bool ok;
        int runs;
        std::string logged; // part of the log line when both fail
    };
    // Success needs a PDF with content; exit status 0 is not enough, which is why the empty and
    // the absent PDF cost a second run. When both attempts fail, the log carries the reason of the
    // last one: with k_fails first and k_silent_fail second, "first line" gives way to the general
    // sentence.
    const Case cases[] = {
        {"shared profile works", k_good, k_fails, true, 1, ""},
        {"an empty pdf with exit 0 tries the next", k_empty, k_good, true, 2, ""},
        {"no pdf with exit 0 tries the next", k_nothing, k_good, true, 2, ""},
        {"both fail: stderr's first line is logged", k_silent_fail, k_fails, false, 2,
         "no application converted a Deck: first line"},
        {"both fail silently", k_fails, k_silent_fail, false, 2,
         "no application converted a Deck: No application on this computer could open that file"},
        {"exit 0 with an empty pdf last", k_fails, k_empty, false, 2,
         "no application converted a Deck: The converter finished but wrote no pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b(c.on_shared, c.on_fresh);
        LogRecorder log;
        const auto source = b.write("Unit/lecture 3.pptx");
        const auto r = b.convert(source);
        // One run means the shared profile was enough; two means the throwaway profile was tried
        // after it. No case allows a third.
        EXPECT_EQ(b.run_count(), c.runs);
        if (c.ok) {
            ASSERT_TRUE(r.ok()) << r.error();
            EXPECT_EQ(r.value(), (b.notes / "Unit/_converted/lecture 3.pptx.pdf").string());
            EXPECT_TRUE(slurp(r.value()).starts_with("%PDF-"));
            EXPECT_TRUE(log.mentions("converted a Deck to pdf"));
        } else {
            // The user gets one fixed sentence whatever went wrong, and the detail goes to the
            // log. The loop below also needs the _converted folder to exist after a failure, since
            // directory_iterator throws on a missing one.
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error(), "No application on this computer could open that file, so it could not be converted");
            EXPECT_TRUE(log.mentions(c.logged)) << c.logged;
            EXPECT_FALSE(fs::exists(b.notes / "Unit/_converted/lecture 3.pptx.pdf"));
        }
        // Nothing private is left beside the PDF.
        for (const auto& e : fs::directory_iterator(b.notes / "Unit/_converted"))
            EXPECT_EQ(e.path().filename(), "lecture 3.pptx.pdf");
    }
}

TEST(OfficeConvert, EachAttemptRunsInItsOwnFolderWithItsOwnProfile) {
    Bench b(k_fails, k_good);
    const auto r = b.convert(b.write("a.docx"));
    ASSERT_TRUE(r.ok());
    // The shared profile fails here so that both attempts run. The script appends in order, so the
    // first line belongs to the shared profile and the second to the throwaway one.
    std::ifstream in(b.runs);
    std::string shared, fresh;
    std::getline(in, shared);
    std::getline(in, fresh);
    EXPECT_NE(shared.find("-env:UserInstallation=file://" + b.setup.shared_profile.string()), std::string::npos);
    EXPECT_EQ(fresh.find("shared-profile"), std::string::npos);
    EXPECT_NE(fresh.find("/_converted/.tuvora-convert-"), std::string::npos) << "TMPDIR is the private folder";
    // The shared profile was seeded before its first run.
    const std::string seed = slurp(b.setup.shared_profile / "user" / "registrymodifications.xcu");
    // registrymodifications.xcu holds a LibreOffice profile's user settings. Both macro settings
    // must be in it, or the shared profile would run with LibreOffice's defaults.
    EXPECT_NE(seed.find("DisableMacrosExecution"), std::string::npos);
    EXPECT_NE(seed.find("MacroSecurityLevel"), std::string::npos);
}

TEST(OfficeConvert, AHungConverterDiesWithItsGroupAtTheDeadline) {
    // The stand-in forks a sleeper, notes its id and waits for it.
    Bench b;
    // The first bench only lends its pids.log path, because the snippet must be complete before
    // the second bench writes its script. The wait keeps the shell alive, so a kill that reached
    // the shell alone would leave the sleeper running.
    const std::string hang = "sleep 300 & echo $! >> '" + b.pids.string() + "'; wait";
    Bench hung(hang, hang);
    // Applies to each attempt: both snippets hang, so two sleepers are started, which the count at
    // the end confirms.
    hung.setup.deadline = 300ms;
    LogRecorder log;
    const auto r = hung.convert(hung.write("a.docx"));
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(log.mentions("The converter took too long"));
    std::ifstream in(b.pids);
    int count = 0;
    for (int pid; in >> pid;) {
        ++count;
        // Killed and reaped by its adopter, or at least no longer running.
        const auto until = std::chrono::steady_clock::now() + 10s;
        // Signal 0 delivers nothing and only asks whether the process exists. A zombie still
        // answers, so the loop reads its state too and stops on either sign, or after ten seconds.
        while (::kill(pid, 0) == 0 && std::chrono::steady_clock::now() < until) {
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), {});
            // The state letter follows the program name, which stands in parentheses and may
            // itself contain spaces or parentheses; hence the search for the last one. In "812
            // (sleep) Z 1" the letter two places after it is Z, a zombie. Empty text means the
            // process is gone.
            if (text.empty() || text.substr(text.rfind(')') + 2, 1) == "Z")
                break;
            std::this_thread::yield();
        }
        // Read again after the loop, since the loop may also have ended by running out of time.
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        EXPECT_TRUE(text.empty() || text.substr(text.rfind(')') + 2, 1) == "Z") << "sleeper " << pid << " lives";
    }
    // Without this the test would pass when no sleeper had been recorded at all.
    EXPECT_EQ(count, 2);
}

TEST(OfficeConvert, ReusesAFreshPdfAndConvertsAStaleOne) {
    Bench b;
    const auto source = b.write("Unit/lecture 3.pptx");
    set_mtime(source, 1'700'000'000);
    const auto first = b.convert(source);
    ASSERT_TRUE(first.ok()) << first.error();
    // Gives the PDF exactly the source's time, to pin the boundary: a PDF is stale only when the
    // source is newer.
    set_mtime(first.value(), 1'700'000'000);
    EXPECT_EQ(b.convert(source).value(), first.value());
    EXPECT_EQ(b.run_count(), 1) << "equal times count as fresh";
    // The source is now 100 seconds newer than the PDF, so the next call has to run the converter
    // again.
    set_mtime(source, 1'700'000'100);
    EXPECT_TRUE(b.convert(source).ok());
    EXPECT_EQ(b.run_count(), 2) << "a touched source converts again";
}

TEST(OfficeConvert, NeverHandsOutALinkedFolderOrPdf) {
    // A "_converted" that leads outside the notes folder is refused before anything is reused.
    {
        Bench b;
        const auto source = b.write("Unit/a.docx");
        // Dates the source well before the planted PDF, which is written now. By age alone that
        // PDF would count as fresh, so the refusal must come from the link.
        set_mtime(source, 1'700'000'000);
        const fs::path elsewhere = b.dir.path() / "elsewhere";
        b.dir.write("elsewhere/a.docx.pdf", "%PDF- planted");
        fs::create_symlink(elsewhere, b.notes / "Unit/_converted");
        const auto r = b.convert(source);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), canvas::k_outside_roots);
        EXPECT_EQ(b.run_count(), 0);
    }
    // A linked PDF, however fresh, is replaced by a conversion.
    {
        Bench b;
        const auto source = b.write("Unit/a.docx");
        set_mtime(source, 1'700'000'000);
        // The target is inside the notes folder, so unlike the first block nothing here leads
        // outside; the PDF is passed over just for being a link.
        const auto target = b.write("other.pdf", "%PDF- elsewhere");
        fs::create_directories(b.notes / "Unit/_converted");
        fs::create_symlink(target, b.notes / "Unit/_converted/a.docx.pdf");
        const auto r = b.convert(source);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(b.run_count(), 1);
        // The conversion has to replace the link itself. Writing through it would overwrite
        // other.pdf, which the next check would notice.
        EXPECT_FALSE(fs::is_symlink(r.value()));
        EXPECT_EQ(slurp(target), "%PDF- elsewhere") << "the link's target is untouched";
    }
}

TEST(OfficeConvert, RefusesWhatIsNotAnOfficeFileOfTheNotesFolder) {
    Bench b;
    const auto md = b.write("notes.md");
    const auto deck = b.write("deck.pptx");
    b.dir.write("outside/deck.pptx", "x");
    fs::create_symlink(deck, b.notes / "linked.pptx");
    const std::string outside = "That file is not inside your notes folder";
    struct Case {
        std::string path;
        std::string error;
    };
    // The Markdown file is inside the folder and fails on its kind alone. The others all name a
    // .pptx and fail on their place: relative, with "..", missing, linked or outside.
    const Case cases[] = {
        {md.string(), "Tuvora only converts decks, documents and workbooks"},
        {"deck.pptx", outside},
        {(b.notes / "x/../deck.pptx").string(), outside},
        {(b.notes / "missing.pptx").string(), outside},
        {(b.notes / "linked.pptx").string(), outside},
        {(b.dir.path() / "outside/deck.pptx").string(), outside},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto r = office::office_to_pdf(c.path, b.roots, b.setup);
        EXPECT_EQ(r.ok() ? std::string("converted") : r.error(), c.error);
    }
    EXPECT_EQ(office::office_to_pdf(deck.string(), {}, b.setup).error(), outside);
    // Each refusal came before the converter was started, the one without roots included.
    EXPECT_EQ(b.run_count(), 0);
}

TEST(OfficeConvert, WithoutLibreOfficeTheGeneralSentence) {
    Bench b;
    // The program can't be started at all, so the script's log plays no part. The user reads the
    // same sentence as after a failed conversion, while the log names the program.
    b.setup.program = "/nonexistent/soffice";
    LogRecorder log;
    const auto r = b.convert(b.write("a.xlsx"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "No application on this computer could open that file, so it could not be converted");
    EXPECT_TRUE(log.mentions("Couldn't start /nonexistent/soffice"));
}
