/*
 * Turns a path given relative to the notes folder into a preview record or an error text. The
 * command handler collects the notes folder, the cache folder and a runner, and preview confines
 * the path, checks the size and builds the cache key before it hands the runner to preview_cached.
 * The runner converts the file with LibreOffice and arranges the PDF as an output folder that the
 * renderer can read. Failures travel up as util::Result values, and the handler logs them and
 * answers with the same text.
 */
#include "quicklook.h"

#include "app.h"
#include "log.h"
#include "quicklook/render.h"
#include "settings.h"
#include "util/files.h"

#include <fmt/format.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <system_error>

namespace fs = std::filesystem;

namespace quicklook {

namespace {

constexpr std::string_view k_target = "app_lib::quicklook";
constexpr std::array<std::string_view, 9> k_previewable = {"ppt",  "pptx", "key",  "doc",    "docx",
                                                           "pages", "xls", "xlsx", "numbers"};

bool previewable(const fs::path& path) {
    const auto ext = office::lower_extension(path);
    return ext && std::find(k_previewable.begin(), k_previewable.end(), *ext) != k_previewable.end();
}

// The page a lone PDF attachment makes: the renderer sees one picture of type PDF and nothing else.
constexpr std::string_view k_pdf_page = "<img src=\"Attachment1.pdf\">";

// The answer, keyed as the cached record is. Every text in it is valid UTF-8: the rendering decodes
// with replacement, and a cached record was read back by the strict reader.
cmd::Json to_json(const Preview& p) {
    cmd::Json j = cmd::Json::object();
    j["kind"] = kind_json(p.kind);
    j["pages"] = p.pages;
    j["pictures"] = p.pictures;
    // Absent values are written as null rather than left out, so the answer has the same fields
    // each time.
    j["width"] = p.width ? cmd::Json(*p.width) : cmd::Json(nullptr);
    j["height"] = p.height ? cmd::Json(*p.height) : cmd::Json(nullptr);
    j["labels"] = p.labels;
    j["pdf"] = p.pdf ? cmd::Json(*p.pdf) : cmd::Json(nullptr);
    j["omitted"] = p.omitted;
    return j;
}

} // namespace

util::Result<fs::path> confine_rel(const std::string& rel, std::span<const fs::path> roots) {
    // front() below needs at least one root, so an empty list has to be answered first.
    if (roots.empty())
        return util::err(std::string(office::k_outside));
    const fs::path joined = TRY(office::join_rel(roots.front(), rel));
    // The kind is judged by name before confine_existing_file runs, so a "notes.txt" that join_rel
    // accepts gets k_not_previewable whether or not it exists.
    if (!previewable(joined))
        return util::err(std::string(k_not_previewable));
    return office::confine_existing_file(joined, roots);
}

Runner office_runner(const office::Setup& setup) {
    // The lambda holds its own copy of the setup, because register_commands passes a temporary
    // that is gone by the time the runner is called.
    return [setup](const fs::path& run_folder, const fs::path& file) -> util::Result<void> {
        const fs::path private_dir = run_folder / "soffice";
        std::error_code ec;
        fs::create_directories(private_dir, ec);
        if (ec)
            return util::err(fmt::format("{} ({})", k_could_not_preview, util::os_error(ec)));
        const auto c = office::conversion(setup.program, file, private_dir, setup.shared_profile);
        const auto ran = office::run_soffice(c, setup.shared_profile, k_run_deadline, setup.runner);
        if (!ran.ok())
            return util::err(fmt::format("{} ({})", k_could_not_preview, ran.error()));
        // Tested before the PDF is looked for, so a partly written PDF from a killed run is not
        // used.
        if (ran.value().end == util::ProcessResult::End::TimedOut)
            return util::err(std::string(k_took_too_long));
        // Whatever the exit status: what counts is whether a PDF with content appeared.
        const fs::path pdf = private_dir / fs::path(file.stem()).concat(".pdf");
        struct stat st {};
        // lstat looks at a symbolic link itself, so a link fails S_ISREG. Success is returned here
        // without an output folder, so success alone does not mean that a preview was made.
        if (::lstat(pdf.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
            return {};
        // concat appends to the stem, where replace_extension would cut at its last dot:
        // "plan.v2.pptx" gives "plan.v2.qlpreview".
        const fs::path output = run_folder / fs::path(file.stem()).concat(".qlpreview");
        fs::create_directories(output, ec);
        if (ec)
            return util::err(fmt::format("{} ({})", k_could_not_preview, util::os_error(ec)));
        // Both folders lie in the run folder, so this is a plain move. The new name must match the
        // src in k_pdf_page and the pattern in is_attachment_name.
        fs::rename(pdf, output / "Attachment1.pdf", ec);
        if (ec)
            return util::err(fmt::format("{} ({})", k_could_not_preview, util::os_error(ec)));
        TRY_VOID(util::write_whole(output / "Preview.html", k_pdf_page, util::Access::Private));
        // A failed cleanup does not fail the preview, so this error code is not looked at.
        fs::remove_all(private_dir, ec);
        return {};
    };
}

util::Result<Preview> preview(const std::string& rel, const std::optional<std::string>& vault,
                              const fs::path& app_cache, const Runner& runner) {
    if (!vault)
        return util::err(std::string(office::k_outside));
    const std::vector<fs::path> roots{fs::path(*vault)};
    const fs::path file = TRY(confine_rel(rel, roots));
    struct stat st {};
    // The path was confined a moment ago; a file that has vanished since is answered as outside
    // the notes folder.
    if (::stat(file.c_str(), &st) != 0)
        return util::err(std::string(office::k_outside));
    // A file of exactly 67,108,864 bytes is still accepted.
    if (static_cast<std::uint64_t>(st.st_size) > max_file_bytes)
        return util::err(std::string(k_file_too_large));
    const std::string key = cache_key(file, nanos_since_epoch(st.st_mtim.tv_sec, st.st_mtim.tv_nsec),
                                      static_cast<std::uint64_t>(st.st_size));
    // With an empty cache path, "ql" would be relative to the working directory.
    if (app_cache.empty())
        return util::err(fmt::format("{} (no cache folder)", k_could_not_preview));
    return preview_cached(app_cache / "ql", key, file, runner);
}

void register_commands(cmd::Table& table) {
    table.add("quicklook_preview", cmd::Mode::Blocking, [](const cmd::Args& a) -> cmd::Outcome {
        auto rel = TRY(a.req<std::string>("rel"));
        const auto vault = settings::vault_root(a.app());
        const fs::path cache = a.app().paths().app_cache;
        const Runner runner = office_runner(office::default_setup(cache));
        util::Result<Preview> result = util::err(std::string(k_could_not_preview));
        // Exceptions, for example from a failed allocation, become an ordinary error here and take
        // the same logged path below.
        try {
            result = preview(rel, vault, cache, runner);
        } catch (const std::exception& e) {
            result = util::err(fmt::format("{} ({})", k_could_not_preview, e.what()));
        }
        if (!result.ok()) {
            tlog::info(k_target, "quicklook preview failed: {}", result.error());
            return cmd::fail(result.error());
        }
        const Preview& p = result.value();
        tlog::info(k_target, "quicklook preview: {}, {} pages", kind_debug(p.kind), p.pages.size());
        return cmd::ok(to_json(p));
    });
}

} // namespace quicklook
