/*
 * Converts an office file inside the allowed roots to a PDF in a "_converted" folder beside it, by
 * running LibreOffice without a window. office_to_pdf confines the source, returns an existing PDF
 * that is at least as new, and otherwise calls convert_with, which tries the shared profile and
 * then a fresh one. Each attempt writes to its own folder under a temporary directory and renames
 * the result into place. Runs take turns on one process-wide lock, and a profile is seeded with
 * its macro and link settings before LibreOffice starts on it.
 */
#include "office.h"

#include "app.h"
#include "canvas.h"
#include "log.h"
#include "settings.h"
#include "util/files.h"
#include "util/text.h"

#include <fmt/format.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace fs = std::filesystem;

namespace office {

namespace {

constexpr std::string_view k_target = "app_lib::office";

// Macros never run, not even signed ones; links to other files are never updated on load (Writer's
// and Calc's own numbering of "never").
constexpr std::string_view k_profile_seed = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="BlockUntrustedRefererLinks" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Writer/Content/Update"><prop oor:name="Link" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Content/Update"><prop oor:name="Link" oor:op="fuse"><value>1</value></prop></item>
</oor:items>
)";

// Compares whole components, so "/v/../a.doc" is caught while "/v/a..b.doc" passes.
bool has_parent_component(const fs::path& path) {
    for (const auto& part : path)
        if (part == "..")
            return true;
    return false;
}

// lstat looks at the link itself, so a symbolic link to a regular file gives false, as does a path
// that can't be read.
bool is_regular_no_follow(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A dangling link counts as existing here, which a check that follows links would miss.
bool exists_no_follow(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Zero stands for a missing file, something other than a regular file, and an empty file alike, so
// attempt can reject all three with one test.
std::uint64_t size_no_follow(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

// The first line of the trimmed error output, or empty.
std::string first_line(std::string_view err) {
    // Needs a name of its own because t is a view into it.
    const std::string text = util::utf8_lossy(err);
    std::string_view t = util::trim(text);
    t = t.substr(0, t.find('\n'));
    // A "\r\n" line break leaves its "\r" on the cut line: "Error\r\nmore" ends up as "Error".
    if (t.ends_with('\r'))
        t.remove_suffix(1);
    return std::string(t);
}

// A private folder beside `near`, removed with everything in it when this goes.
class PrivateDir {
  public:
    static util::Result<PrivateDir> make(const fs::path& parent) {
        // mkdtemp fills in the X's in place, so it needs a writable string. It makes only the last
        // component, with access for the owner alone; the parent must exist already.
        std::string pattern = (parent / ".tuvora-convert-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return util::err(util::os_error(errno));
        return PrivateDir(pattern);
    }
    // Emptying the other path leaves a single owner: the moved-from object's destructor sees an
    // empty path and removes nothing.
    PrivateDir(PrivateDir&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}
    PrivateDir& operator=(PrivateDir&&) = delete;
    ~PrivateDir() {
        // With an error code, a removal that fails is passed over instead of throwing out of the
        // destructor.
        std::error_code ec;
        if (!m_path.empty())
            fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }

  private:
    explicit PrivateDir(fs::path path) : m_path(std::move(path)) {}
    fs::path m_path;
};

// One attempt: LibreOffice into its own output folder, then the PDF moved to the destination.
util::Result<void> attempt(const fs::path& source, const fs::path& destination, const fs::path& out_dir,
                           const fs::path& profile, const Setup& setup) {
    std::error_code ec;
    fs::create_directories(out_dir, ec);
    if (ec)
        return util::err(util::os_error(ec));
    const Conversion c = conversion(setup.program, source, out_dir, profile);
    const auto ran = run_soffice(c, profile, setup.deadline, setup.runner);
    if (!ran.ok())
        return util::err(fmt::format("{} ({})", k_no_app, ran.error()));
    const util::ProcessResult& r = ran.value();
    // Tested before the general failure so that a timeout gets its own message rather than
    // whatever the stopped process had printed.
    if (r.end == util::ProcessResult::End::TimedOut)
        return util::err(std::string(k_too_long));
    if (!r.succeeded()) {
        std::string line = first_line(r.err);
        return util::err(line.empty() ? std::string(k_no_app) : line);
    }
    // LibreOffice names its output by the source's stem; a regular, non-empty file is a PDF written.
    const fs::path pdf = out_dir / fs::path(source.stem()).concat(".pdf");
    if (size_no_follow(pdf) == 0)
        return util::err(std::string(k_no_pdf));
    // rename replaces an existing destination in one step but works only within one filesystem.
    // convert_with provides for that by placing out_dir under a folder made beside the
    // destination.
    if (::rename(pdf.c_str(), destination.c_str()) != 0)
        return util::err(fmt::format("Couldn't move the pdf into place ({})", util::os_error(errno)));
    return {};
}

} // namespace

std::string_view family_debug(Family family) {
    switch (family) {
    case Family::Deck:
        return "Deck";
    case Family::Document:
        return "Document";
    case Family::Workbook:
        return "Workbook";
    }
    return "Document";
}

std::optional<std::string> lower_extension(const fs::path& path) {
    // The dot belongs to extension(): "A.PPTX" gives ".PPTX" and returns "pptx". "a." gives just
    // "." and a file named ".docx" gives nothing, so both return nullopt.
    const std::string ext = path.extension().string();
    if (ext.size() < 2 || !util::is_valid_utf8(ext))
        return std::nullopt;
    std::string lower;
    for (char c : std::string_view(ext).substr(1))
        lower += util::ascii_lower(c);
    return lower;
}

std::optional<Family> family_of(const fs::path& path) {
    const auto ext = lower_extension(path);
    if (!ext)
        return std::nullopt;
    const std::string& lower = *ext;
    if (lower == "ppt" || lower == "pptx" || lower == "key")
        return Family::Deck;
    if (lower == "doc" || lower == "docx" || lower == "pages")
        return Family::Document;
    if (lower == "xls" || lower == "xlsx" || lower == "xlsm" || lower == "numbers")
        return Family::Workbook;
    return std::nullopt;
}

// Only the parent goes through confine_dest; the file name is then appended unchanged and must be
// a regular file by lstat, so a link in the file's place is refused. All refusals carry the same
// message.
util::Result<fs::path> confine_existing_file(const fs::path& path, std::span<const fs::path> roots) {
    const auto outside = [] { return util::err(std::string(k_outside)); };
    if (!path.is_absolute() || has_parent_component(path) || !path.has_filename() || !path.has_parent_path())
        return outside();
    if (!is_regular_no_follow(path))
        return outside();
    auto parent = canvas::confine_dest(path.parent_path(), roots);
    if (!parent.ok())
        return outside();
    fs::path joined = parent.value() / path.filename();
    // Tested again because the confined parent may be spelled differently from the path that was
    // tested first.
    if (!is_regular_no_follow(joined))
        return outside();
    return joined;
}

// Works on the text alone: no disk access, no links resolved. "a//b/./c" becomes root/a/b/c, while
// "../a", "a/.." and "./a" are refused.
util::Result<fs::path> join_rel(const fs::path& root, const std::string& rel) {
    const auto outside = [] { return util::err(std::string(k_outside)); };
    if (rel.empty() || rel.find('\0') != std::string::npos || rel.front() == '/')
        return outside();
    fs::path out = root;
    std::size_t pos = 0;
    bool first = true;
    // The last part sets pos to size + 1, which ends the loop. After a trailing slash pos equals
    // the size, giving one more, empty part that is skipped.
    while (pos <= rel.size()) {
        std::size_t end = rel.find('/', pos);
        if (end == std::string::npos)
            end = rel.size();
        const std::string_view part = std::string_view(rel).substr(pos, end - pos);
        pos = end + 1;
        if (part == ".." || (first && part == "."))
            return outside();
        first = false;
        if (part.empty() || part == ".")
            continue;
        out /= part;
    }
    if (out == root)
        return outside();
    return out;
}

util::Result<fs::path> confine_source(const fs::path& path, std::span<const fs::path> roots) {
    if (!path.is_absolute() || has_parent_component(path))
        return util::err(std::string(k_outside));
    // Decided from the name before any disk access, so an unsupported type gets its own message
    // even when the file is missing.
    if (!family_of(path))
        return util::err(std::string(k_not_office));
    return confine_existing_file(path, roots);
}

util::Result<fs::path> converted_path(const fs::path& source) {
    const std::string name = source.filename().string();
    if (!util::is_valid_utf8(name))
        return util::err(std::string(k_outside));
    // Keeps the whole source name, so "a.doc" and "a.docx" in one folder become "a.doc.pdf" and
    // "a.docx.pdf" and don't overwrite each other.
    return source.parent_path() / "_converted" / (name + ".pdf");
}

// Follows links, so callers that care must check for them separately. 12 s and 345,678,901 ns give
// 12345; a time before 1970 gives nullopt, as the result is unsigned.
std::optional<std::uint64_t> modified_ms(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 + static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1'000'000;
}

std::string file_uri(const fs::path& path) {
    constexpr std::string_view keep = "-._~/";
    std::string out = "file://";
    for (unsigned char c : path.native()) {
        if (util::is_ascii_alnum(static_cast<char>(c)) || keep.find(static_cast<char>(c)) != std::string_view::npos)
            out += static_cast<char>(c);
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

Setup default_setup(const fs::path& app_cache) {
    Setup s;
    s.shared_profile = app_cache / "office" / "profile";
#ifdef TUVORA_TEST_BUILD
    if (const char* program = std::getenv("TUVORA_TEST_SOFFICE"); program && *program)
        s.program = program;
#endif
    return s;
}

Conversion conversion(const std::string& program, const fs::path& source, const fs::path& out_dir,
                      const fs::path& profile) {
    Conversion c;
    c.program = program;
    // UserInstallation has to be a URL, hence file_uri; the output folder and source are plain
    // paths.
    c.args = {"--headless",  "--norestore", "--nolockcheck", "-env:UserInstallation=" + file_uri(profile),
              "--convert-to", "pdf",        "--outdir",      out_dir.string(),
              source.string()};
    // HOME and TMPDIR point into the output folder, so stray files written there vanish with the
    // private directory. The svp plugin draws without a display.
    c.env = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + out_dir.string(), "TMPDIR=" + out_dir.string(),
             "LANG=C.UTF-8", "SAL_USE_VCLPLUGIN=svp"};
    return c;
}

util::Result<void> seed_profile(const fs::path& profile) {
    const fs::path file = profile / "user" / "registrymodifications.xcu";
    // An existing file is left as it is, so a change to the seed reaches new profiles only.
    if (exists_no_follow(file))
        return {};
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec)
        return util::err(util::os_error(ec));
    return util::write_whole(file, k_profile_seed, util::Access::Private);
}

// A function-local static is built on first use, thread-safely, and every caller gets the same
// mutex.
std::mutex& soffice_lock() {
    static std::mutex lock;
    return lock;
}

util::Result<util::ProcessResult> run_soffice(const Conversion& c, const fs::path& profile,
                                              std::chrono::milliseconds deadline, const Runner& runner) {
    // Held through seeding and the whole run, so no two runs in this process use a profile at
    // once. The wait comes before the deadline is handed on and doesn't count towards it. The
    // mutex isn't recursive: a runner must not call run_soffice again.
    std::lock_guard hold(soffice_lock());
    TRY_VOID(seed_profile(profile));
    util::ProcessSpec spec;
    spec.argv.push_back(c.program);
    spec.argv.insert(spec.argv.end(), c.args.begin(), c.args.end());
    spec.env = c.env;
    spec.deadline = deadline;
    spec.output_cap = 64 * 1024;
    return runner ? runner(spec) : util::run_process(spec);
}

// The family serves the log lines alone. Callers get k_no_app whatever went wrong; the detail of
// the second attempt goes to the log and that of the first is dropped.
util::Result<void> convert_with(Family family, const fs::path& source, const fs::path& destination,
                                const Setup& setup) {
    auto dir = PrivateDir::make(destination.parent_path());
    if (!dir.ok()) {
        tlog::info(k_target, "no application converted a {}: {}", family_debug(family), dir.error());
        return util::err(std::string(k_no_app));
    }
    const fs::path& base = dir.value().path();
    // The two attempts use separate output folders, so a leftover of the first can't pass for the
    // second's result.
    auto first = attempt(source, destination, base / "shared", setup.shared_profile, setup);
    if (first.ok())
        return {};
    // A profile under base starts empty and is removed with it, which helps when the shared
    // profile was the cause. It runs after any failure, a timeout included, so a conversion can
    // take up to two deadlines.
    auto second = attempt(source, destination, base / "fresh", base / "profile", setup);
    if (second.ok())
        return {};
    tlog::info(k_target, "no application converted a {}: {}", family_debug(family), second.error());
    return util::err(std::string(k_no_app));
}

util::Result<std::string> office_to_pdf(const std::string& path, std::span<const fs::path> roots,
                                        const Setup& setup) {
    if (roots.empty())
        return util::err(std::string(k_outside));
    const fs::path source = TRY(confine_source(path, roots));
    // Dereferenced without a test: confine_source has checked the family, and confinement keeps
    // the file name.
    const Family family = *family_of(source);
    const fs::path pdf = TRY(converted_path(source));
    const fs::path folder = pdf.parent_path();

    // An existing "_converted" is confined before anything in it is handed out: a link to elsewhere is
    // refused, and nothing is created yet.
    if (exists_no_follow(folder)) {
        const fs::path canonical = TRY(canvas::confine_dest(folder, roots));
        const fs::path existing = canonical / pdf.filename();
        // If either time can't be read, the PDF is made anew. Equal times count as up to date.
        const auto source_ms = modified_ms(source);
        const auto pdf_ms = modified_ms(existing);
        // Only a regular file is reused; a link in its place is replaced below.
        if (source_ms && pdf_ms && *pdf_ms >= *source_ms && is_regular_no_follow(existing))
            return util::utf8_lossy(existing.native());
    }

    const fs::path canonical = TRY(canvas::confine_dest(folder, roots));
    const fs::path destination = canonical / pdf.filename();
    ::unlink(destination.c_str());
    // The old PDF is unlinked first, so that a failed conversion doesn't leave an outdated one
    // behind.
    TRY_VOID(convert_with(family, source, destination, setup));
    tlog::info(k_target, "converted a {} to pdf", family_debug(family));
    return util::utf8_lossy(destination.native());
}

void register_commands(cmd::Table& table) {
    table.add("office_to_pdf", cmd::Mode::Blocking, [](const cmd::Args& a) -> cmd::Outcome {
        auto path = TRY(a.req<std::string>("path"));
        // Without a vault the list stays empty, and office_to_pdf refuses every path.
        std::vector<fs::path> roots;
        if (auto vault = settings::vault_root(a.app()))
            roots.emplace_back(*vault);
        const Setup setup = default_setup(a.app().paths().app_cache);
        // Path and filesystem calls below may throw; the exception becomes a failed outcome
        // instead of leaving the command handler.
        try {
            return cmd::ok(TRY(office_to_pdf(path, roots, setup)));
        } catch (const std::exception& e) {
            return cmd::fail(fmt::format("{} ({})", k_no_app, e.what()));
        }
    });
}

} // namespace office
