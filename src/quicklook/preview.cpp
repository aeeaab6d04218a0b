/*
 * Renders a file to a preview and keeps the result on disk under a key made from path, time and
 * size. preview_cached holds one lock throughout: it returns a stored preview if it can be read,
 * and otherwise has typical_run call the given runner one to five times, each in its own folder.
 * Two runs over the same file may differ in attachment names, dates or single slides, so each
 * output is reduced to a list of digests, one per slide, and the run agreeing best with the others
 * is the one rendered. The run folders are then removed, the JSON is stored and old entries are
 * pruned.
 */
#include "quicklook/preview.h"

#include "quicklook/attachments.h"
#include "quicklook/render.h"
#include "quicklook/text.h"
#include "util/files.h"

#include <fmt/format.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace quicklook {

namespace {

// Left open before the closing bracket, so a slide whose tag carries further attributes still
// matches.
constexpr std::string_view k_slide_marker = "<div class=\"slide\"";
// Compared in whole seconds, rounded down: a first run of 4.9 s counts as 4 and is still followed
// by a second.
constexpr auto k_first_run_enough = std::chrono::seconds(5);
// Counted from the start of the first run and checked only from the third run on, so it never
// prevents the second. It is not a timeout: a run under way is left to finish.
constexpr auto k_run_budget = std::chrono::seconds(15);
constexpr unsigned k_max_runs = 5;

// lstat does not follow links, so a symbolic link fails here even when it points to a regular
// file. On success `st` is left filled for the caller, who reads the size from it.
bool lstat_regular(const fs::path& path, struct stat& st) {
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// One pass over the text: every attachment name is replaced by `replace(name)`, any other
// "Attachment" is copied as it stands.
template <typename F> std::string normalise(std::string_view text, F&& replace) {
    constexpr std::string_view word = "Attachment";
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const auto at = text.find(word, pos);
        if (at == std::string_view::npos) {
            out.append(text.substr(pos));
            return out;
        }
        out.append(text.substr(pos, at - pos));
        std::size_t end = at;
        // Takes the longest stretch that could be a name. In "see Attachment1.png." it also
        // swallows the full stop of the sentence, which the next loop gives back: `pos` moves on
        // by the trimmed length only, so the stop is copied as plain text.
        while (end < text.size() && (is_ascii_alnum(text[end]) || text[end] == '.'))
            ++end;
        std::string_view candidate = text.substr(at, end - at);
        while (candidate.ends_with('.'))
            candidate.remove_suffix(1);
        if (is_attachment_name(candidate)) {
            out += replace(candidate);
            pos = at + candidate.size();
        } else {
            // Only the word itself is passed over, not the whole stretch, so a name starting later
            // in the same stretch is still found.
            out += word;
            pos = at + word.size();
        }
    }
}

std::string hex_digest(std::string_view bytes) {
    const Digest d = sha256(bytes);
    return hex(std::span<const std::uint8_t>(d.data(), d.size()));
}

// Stands in for a name by what the attachment holds, so two runs that number the same files
// differently still compare equal. Style sheets and pages may name attachments themselves; those
// names all become "A" and are not followed, which keeps the work one level deep and rules out
// endless loops between files that name each other.
std::string replacement_of(const DirAttachments& attachments, std::string_view name) {
    const auto bytes = attachments.read(name);
    if (!bytes)
        return "missing";
    const std::string_view ext = name.substr(name.rfind('.') + 1);
    if (ext == "css" || ext == "html") {
        const std::string text = utf8_lossy(*bytes);
        return hex_digest(normalise(text, [](std::string_view) { return std::string("A"); }));
    }
    if (iends_with(name, ".pdf"))
        return hex_digest(strip_pdf_dates(*bytes));
    return hex_digest(*bytes);
}

// Equal means the same number of pieces with the same digests in the same order.
bool any_two_equal(const std::vector<Fingerprints>& lists) {
    for (std::size_t i = 0; i < lists.size(); ++i)
        for (std::size_t j = i + 1; j < lists.size(); ++j)
            if (lists[i] == lists[j])
                return true;
    return false;
}

// The shape of what cache_key returns, a SHA-256 in hex. prune deletes by this test, so anything
// else lying in the cache root is left alone.
bool is_key_name(std::string_view name) {
    return name.size() == 64 && std::all_of(name.begin(), name.end(), [](char c) { return is_hex_digit(c); });
}

// Digits come out lowest first, 120 as "021", and are reversed at the end. Zero needs its own case
// because the loop would give an empty string.
std::string decimal(Nanos n) {
    if (n == 0)
        return "0";
    std::string out;
    while (n > 0) {
        out += static_cast<char>('0' + static_cast<int>(n % 10));
        n /= 10;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// Errors are dropped on purpose of the signature: callers use it for cleaning up, and a path that
// does not exist is no error to remove_all.
void remove_tree(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

} // namespace

util::Result<fs::path> run_dir(const fs::path& entry, unsigned n) {
    const fs::path dir = entry / fmt::format("run{}", n);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec)
        return util::err(fmt::format("{} ({})", k_could_not_preview, util::os_error(ec)));
    return dir;
}

// Takes the first match in directory order, which is unspecified. A link to a directory does not
// count, and a folder that cannot be read gives the same empty answer as one without a match.
std::optional<fs::path> find_preview_dir(const fs::path& run_folder) {
    std::error_code ec;
    for (fs::directory_iterator it(run_folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string ext = p.extension().string();
        if (ext != ".qlpreview")
            continue;
        struct stat st {};
        if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return p;
    }
    return std::nullopt;
}

// Counts regular files directly in the folder, not those in subfolders. A read error ends the
// count early with the sum so far.
std::uint64_t dir_bytes(const fs::path& folder) {
    std::uint64_t total = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        if (lstat_regular(it->path(), st))
            total += static_cast<std::uint64_t>(st.st_size);
    }
    return total;
}

// Meant for hashing only: cutting bytes out shifts the offsets a PDF relies on. Each key goes
// together with its value up to the closing character, so "/ModDate(D:2024)/X" becomes "/X". If
// that character is not within 200 bytes after the key, the key is kept and copied byte by byte.
std::string strip_pdf_dates(std::string_view bytes) {
    struct Key {
        std::string_view name;
        char close;
    };
    constexpr Key keys[] = {{"/CreationDate", ')'}, {"/ModDate", ')'}, {"/ID", ']'}};
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        bool skipped = false;
        for (const Key& k : keys) {
            if (bytes.compare(i, k.name.size(), k.name) != 0)
                continue;
            const std::size_t from = i + k.name.size();
            const std::string_view window = bytes.substr(from, 200);
            const auto close = window.find(k.close);
            if (close == std::string_view::npos)
                continue;
            i = from + close + 1;
            skipped = true;
            break;
        }
        // LibreOffice's trailer digest of the whole file, which covers the dates above: a name
        // object after the key. Without this two runs of an unchanged file never look alike.
        constexpr std::string_view checksum = "/DocChecksum";
        if (!skipped && bytes.compare(i, checksum.size(), checksum) == 0) {
            std::size_t j = i + checksum.size();
            // The limit of 200 counts from the start of the key. "/DocChecksum /AB12>>" leaves
            // ">>"; a value that reaches the limit or the end of the input stays in the output.
            while (j < bytes.size() && j - i < 200 && (bytes[j] == ' ' || bytes[j] == '\n' || bytes[j] == '\r'))
                ++j;
            if (j < bytes.size() && bytes[j] == '/') {
                ++j;
                while (j < bytes.size() && j - i < 200 && is_ascii_alnum(bytes[j]))
                    ++j;
                if (j < bytes.size() && j - i < 200) {
                    i = j;
                    skipped = true;
                }
            }
        }
        if (!skipped)
            out += bytes[i++];
    }
    return out;
}

// Empty when Preview.html is absent, a link, too large or not readable as text; typical_run then
// stops comparing.
std::optional<Fingerprints> fingerprints(const fs::path& output_folder) {
    const fs::path html = output_folder / "Preview.html";
    struct stat st {};
    if (!lstat_regular(html, st) || static_cast<std::uint64_t>(st.st_size) > max_preview_html_bytes)
        return std::nullopt;
    const util::FileRead read = util::read_whole(html, max_preview_html_bytes);
    if (read.kind != util::FileRead::Kind::Text)
        return std::nullopt;
    const std::string text = utf8_lossy(read.text);

    const DirAttachments attachments(output_folder);
    std::map<std::string, std::string, std::less<>> replacements;
    // The map makes sure each attachment is read and hashed once, however often the page names it.
    const std::string normal = normalise(text, [&](std::string_view name) -> std::string {
        auto it = replacements.find(name);
        if (it == replacements.end())
            it = replacements.emplace(std::string(name), replacement_of(attachments, name)).first;
        return it->second;
    });

    // Each marker starts a new piece, and whatever precedes the first one is a piece too. Markers
    // at 20 and 60 in a text of 100 bytes give cuts 0, 20, 60, 100 and so three digests. A marker
    // at 0 adds no second 0, and an empty text yields an empty list.
    std::vector<std::size_t> cuts{0};
    for (std::size_t at = normal.find(k_slide_marker); at != std::string::npos;
         at = normal.find(k_slide_marker, at + k_slide_marker.size()))
        if (at != cuts.back())
            cuts.push_back(at);
    if (normal.size() != cuts.back())
        cuts.push_back(normal.size());
    Fingerprints out;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
        out.push_back(sha256(std::string_view(normal).substr(cuts[i], cuts[i + 1] - cuts[i])));
    return out;
}

// Returns an index into `lists`, 0 when there are none. Runs of the commonest length vote on each
// position, and the run matching most of the winners is chosen. With [A,B], [A,C], [D,C] and [X]
// the length is 2, the consensus [A,C], the scores 1, 2, 1, and the answer 1. The consensus itself
// may equal no run, which is why an actual run is picked.
std::size_t most_typical(const std::vector<Fingerprints>& lists) {
    if (lists.empty())
        return 0;
    // The modal length; equal counts go to the length seen first.
    std::size_t modal = lists.front().size();
    std::size_t best_count = 0;
    for (const auto& l : lists) {
        const auto count = static_cast<std::size_t>(
            std::count_if(lists.begin(), lists.end(), [&](const auto& o) { return o.size() == l.size(); }));
        if (count > best_count) {
            best_count = count;
            modal = l.size();
        }
    }
    std::vector<std::size_t> members;
    for (std::size_t i = 0; i < lists.size(); ++i)
        if (lists[i].size() == modal)
            members.push_back(i);
    Fingerprints consensus;
    for (std::size_t k = 0; k < modal; ++k) {
        // Never null after the loop: `members` is not empty and every digest counts itself, so
        // `held` is at least 1. The strict comparison gives ties to the earlier run.
        const Digest* best = nullptr;
        std::size_t best_held = 0;
        for (std::size_t m : members) {
            const Digest& d = lists[m][k];
            std::size_t held = 0;
            for (std::size_t o : members)
                held += lists[o][k] == d ? 1 : 0;
            if (held > best_held) {
                best_held = held;
                best = &d;
            }
        }
        consensus.push_back(*best);
    }
    std::size_t chosen = members.front();
    std::size_t best_score = 0;
    bool first = true;
    for (std::size_t m : members) {
        std::size_t score = 0;
        for (std::size_t k = 0; k < modal; ++k)
            score += lists[m][k] == consensus[k] ? 1 : 0;
        if (first || score > best_score) {
            best_score = score;
            chosen = m;
            first = false;
        }
    }
    return chosen;
}

// Only a failure of the first run is an error. Once it has given an output, a later failure merely
// ends the loop and the choice is made among the runs collected so far.
util::Result<fs::path> typical_run(const fs::path& entry, const fs::path& file, const Runner& runner,
                                   const Clock& clock_in) {
    using SteadyClock = std::chrono::steady_clock;
    const Clock now = clock_in ? clock_in : Clock([] { return SteadyClock::now(); });
    const fs::path first_dir = TRY(run_dir(entry, 1));
    const auto start = now();
    TRY_VOID(runner(first_dir, file));
    const auto took = now() - start;
    const auto first = find_preview_dir(first_dir);
    if (!first)
        return util::err(std::string(k_could_not_preview));
    // A slow or bulky first output is taken as it is, since repeating it would cost too much.
    if (std::chrono::duration_cast<std::chrono::seconds>(took) >= k_first_run_enough ||
        dir_bytes(*first) > k_rerun_bytes_limit)
        return *first;
    auto first_prints = fingerprints(*first);
    if (!first_prints)
        return *first;

    // `outputs` and `lists` grow together, so the index from most_typical is valid for both.
    std::vector<fs::path> outputs{*first};
    std::vector<Fingerprints> lists{std::move(*first_prints)};
    for (unsigned n = 2; n <= k_max_runs; ++n) {
        // Two identical runs settle the matter: often the second run is already the last.
        if (lists.size() >= 2 && any_two_equal(lists))
            break;
        if (n >= 3 && now() - start > k_run_budget)
            break;
        auto dir = run_dir(entry, n);
        if (!dir.ok() || !runner(dir.value(), file).ok())
            break;
        const auto output = find_preview_dir(dir.value());
        if (!output)
            break;
        auto prints = fingerprints(*output);
        if (!prints)
            break;
        outputs.push_back(*output);
        lists.push_back(std::move(*prints));
    }
    return outputs[most_typical(lists)];
}

// Times before 1970 become 0. The cast comes before the multiplication so that it is done in
// Nanos: 2 s and 5 ns give 2000000005.
Nanos nanos_since_epoch(std::int64_t seconds, std::int64_t nanoseconds) {
    if (seconds < 0 || nanoseconds < 0)
        return 0;
    return static_cast<Nanos>(seconds) * 1'000'000'000u + static_cast<Nanos>(nanoseconds);
}

// A change in path, time, size or cache version gives a new key, so an outdated entry is never
// looked up again and simply waits for prune.
std::string cache_key(const fs::path& path, Nanos modified_ns, std::uint64_t size) {
    const std::string text =
        fmt::format("v{}|{}|{}|{}", k_cache_version, utf8_lossy(path.native()), decimal(modified_ns), size);
    return hex_digest(text);
}

// Sorts newest first by the entry's own modification time and deletes from position `keep` on.
// Directory errors just end the listing.
void prune(const fs::path& root, std::size_t keep) {
    struct Candidate {
        fs::path path;
        struct timespec mtime;
    };
    std::vector<Candidate> candidates;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (!is_key_name(it->path().filename().string()))
            continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0)
            continue;
        candidates.push_back({it->path(), st.st_mtim});
    }
    if (candidates.size() <= keep)
        return;
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.mtime.tv_sec != b.mtime.tv_sec)
            return a.mtime.tv_sec > b.mtime.tv_sec;
        return a.mtime.tv_nsec > b.mtime.tv_nsec;
    });
    for (std::size_t i = keep; i < candidates.size(); ++i)
        remove_tree(candidates[i].path);
}

// A local static is created on first use, and the language makes that creation thread-safe.
std::mutex& rendering_lock() {
    static std::mutex lock;
    return lock;
}

// The lock is held while the runner works, so previews are made one at a time and a second caller
// for the same key finds the stored result. The runner must not call back into this function on
// the same thread, as the mutex is not recursive.
util::Result<Preview> preview_cached(const fs::path& cache_root, const std::string& key, const fs::path& file,
                                     const Runner& runner, const Clock& clock) {
    std::lock_guard hold(rendering_lock());
    const fs::path entry = cache_root / key;
    const fs::path json = entry / "preview.json";
    if (auto text = util::read_text(json)) {
        if (auto cached = read_preview(*text); cached.ok())
            return std::move(cached).value();
    }

    // Reached when the JSON is absent or cannot be parsed. Leftover run folders have to go, or
    // find_preview_dir could pick up an old output.
    remove_tree(entry);
    std::error_code ec;
    fs::create_directories(entry, ec);
    if (ec)
        return util::err(fmt::format("{} ({})", k_could_not_preview, util::os_error(ec)));

    // Wrapped in a lambda so that an early return from TRY leaves only the lambda and the run
    // folders are still removed below.
    util::Result<Preview> result = [&]() -> util::Result<Preview> {
        const fs::path folder = TRY(typical_run(entry, file, runner, clock));
        return render_dir(folder, k_picture_budget);
    }();
    for (unsigned n = 1; n <= k_max_runs; ++n)
        remove_tree(entry / fmt::format("run{}", n));
    if (!result.ok()) {
        // Failures are never cached.
        remove_tree(entry);
        return result;
    }
    auto written = write_preview(result.value());
    if (!written.ok())
        return util::err(fmt::format("{} ({})", k_could_not_preview, written.error()));
    // Written beside its final name and renamed only once complete, so preview.json never appears
    // half written. The inner block closes the stream before the rename.
    const fs::path part = entry / "preview.json.part";
    bool stored = false;
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << written.value();
        out.flush();
        stored = static_cast<bool>(out);
    }
    // Failing to store costs only the caching: the preview is returned all the same.
    if (stored)
        fs::rename(part, json, ec);
    prune(cache_root, k_cache_keep);
    return result;
}

} // namespace quicklook
