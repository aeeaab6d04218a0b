// LibreOffice as the previews and conversions use it: its start cost alone (an empty document, on a
// cold and on a warm profile), and a fresh preview and a conversion of a 20-page .docx made for the
// run. Also says whether two previewer runs of one file fingerprint alike (counter "alike").
#include "office.h"
#include "quicklook.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The scratch directory shared by the benchmarks below. It holds an empty text file for the
// start-up runs, the generated notes, and the profiles, caches and outputs the runs leave behind.
struct Files {
    fs::path root;
    bool made = false;
    Files() {
        std::string pattern = (fs::temp_directory_path() / "tuvora-bench-office-XXXXXX").string();
        // mkdtemp replaces the X characters inside pattern itself, so root can only be taken from
        // pattern after the call.
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        root = pattern;
        // The temporary stream creates the file and closes it at the end of the statement, leaving
        // zero bytes to convert.
        std::ofstream(root / "empty.txt");
        util::ProcessSpec spec;
        spec.argv = {TUVORA_SOURCE_DIR "/tests/support/make-office", (root / "notes").string(), "20"};
        spec.env = {"PATH=/usr/local/bin:/usr/bin:/bin"};
        spec.deadline = std::chrono::minutes(5);
        auto r = util::run_process(spec);
        // True only if the process ran and also ended well. The two .docx benchmarks check it; the
        // start-up ones need only empty.txt.
        made = r.ok() && r.value().succeeded();
    }
    ~Files() {
        // The error_code overload reports a failed removal here instead of throwing out of a
        // destructor.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// Built at the first call and kept until the program exits, so the document is generated once for
// the whole run.
Files& files() {
    static Files f;
    return f;
}

bool start_once(const fs::path& profile, const fs::path& out) {
    fs::create_directories(out);
    const auto c = office::conversion("soffice", files().root / "empty.txt", out, profile);
    auto r = office::run_soffice(c, profile, office::k_convert_deadline, {});
    return r.ok() && r.value().succeeded();
}

void BM_SofficeStartCold(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) {
        // A new directory for each iteration (cold0, cold1, cold2) means that no run finds a
        // profile left by an earlier one.
        const fs::path dir = files().root / ("cold" + std::to_string(n++));
        if (!start_once(dir / "profile", dir / "out"))
            state.SkipWithError("soffice did not convert an empty document");
    }
}
BENCHMARK(BM_SofficeStartCold)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SofficeStartWarm(benchmark::State& state) {
    const fs::path profile = files().root / "warm-profile";
    // Fills the profile before timing starts. The result is ignored because a soffice that cannot
    // convert also fails in the loop, where it is reported.
    start_once(profile, files().root / "warm-out");
    for (auto _ : state)
        if (!start_once(profile, files().root / "warm-out"))
            state.SkipWithError("soffice did not convert an empty document");
}
BENCHMARK(BM_SofficeStartWarm)->Unit(benchmark::kMillisecond)->Iterations(3);

// Names the same profile directory as BM_SofficeStartWarm, so what that benchmark left there is
// present for the runs that follow it.
office::Setup warm_setup() {
    office::Setup s;
    s.shared_profile = files().root / "warm-profile";
    return s;
}

void BM_FreshPreview20PageDocx(benchmark::State& state) {
    if (!files().made)
        return state.SkipWithError("make-office failed");
    const auto runner = quicklook::office_runner(warm_setup());
    const fs::path cache = files().root / "cache";
    for (auto _ : state) {
        state.PauseTiming();
        // Clearing the cached previews with the clock paused keeps the result of the previous
        // iteration from being found again.
        fs::remove_all(cache / "ql");
        state.ResumeTiming();
        auto r = quicklook::preview("notes.docx", (files().root / "notes").string(), cache, runner);
        if (!r.ok() || r.value().kind != quicklook::PreviewKind::Pdf)
            state.SkipWithError("no pdf preview");
    }
    // Two runs of the previewer on one file, compared as the typical-run choice compares them.
    const fs::path entry = files().root / "alike";
    // Runs 1 and 2 go to the directories looked up below as run1 and run2. Their results are
    // dropped, since a run that leaves no preview shows up as a missing directory.
    for (unsigned n = 1; n <= 2; ++n)
        (void)runner(quicklook::run_dir(entry, n).value(), files().root / "notes" / "notes.docx");
    const auto a = quicklook::find_preview_dir(entry / "run1");
    const auto b = quicklook::find_preview_dir(entry / "run2");
    // 1 needs both previews to be found and their fingerprints to be equal; a missing preview
    // gives 0, just as a difference does.
    state.counters["alike"] = a && b && quicklook::fingerprints(*a) == quicklook::fingerprints(*b) ? 1 : 0;
}
BENCHMARK(BM_FreshPreview20PageDocx)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Convert20PageDocx(benchmark::State& state) {
    if (!files().made)
        return state.SkipWithError("make-office failed");
    const fs::path notes = files().root / "notes";
    const std::vector<fs::path> roots{notes};
    for (auto _ : state) {
        state.PauseTiming();
        // Removed off the clock, so each conversion starts without the previous output.
        fs::remove_all(notes / "_converted");
        state.ResumeTiming();
        auto r = office::office_to_pdf((notes / "notes.docx").string(), roots, warm_setup());
        if (!r.ok())
            state.SkipWithError(r.error().c_str());
    }
}
BENCHMARK(BM_Convert20PageDocx)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
