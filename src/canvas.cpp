#include "canvas.h"

#include "util/files.h"

#include <fmt/format.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace canvas {
namespace {

namespace fs = std::filesystem;

util::Error outside() { return util::err(std::string(k_outside_roots)); }

std::optional<fs::path> real_path(const fs::path& p) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(p.c_str(), nullptr), &std::free);
    if (!resolved)
        return std::nullopt;
    return fs::path(resolved.get());
}

bool stat_ok(const fs::path& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

bool is_dir(const fs::path& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Component by component, so that /a/bc is not inside /a/b. Both paths are canonical.
bool inside(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (p == path.end() || *p != *r)
            return false;
    }
    return true;
}

bool inside_any(const fs::path& path, const std::vector<fs::path>& roots) {
    for (const auto& root : roots)
        if (inside(path, root))
            return true;
    return false;
}

// The components of an absolute path with empty and "." components dropped; nullopt when the path
// is relative, holds a ".." component, or holds a NUL byte (which the system calls would cut short,
// so the path checked would not be the path used).
std::optional<std::vector<std::string>> plain_components(const fs::path& dest) {
    const std::string& text = dest.native();
    if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos)
        return std::nullopt;
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find('/', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string part = text.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return std::nullopt;
        parts.push_back(std::move(part));
    }
    return parts;
}

fs::path join(const std::vector<std::string>& parts, std::size_t count) {
    fs::path out("/");
    for (std::size_t i = 0; i < count; ++i)
        out /= parts[i];
    return out;
}


// Creates each directory below `base` in turn, mode 0777 before the umask; one that already exists as
// a directory (perhaps made by someone else meanwhile) is no error.
util::Result<void> create_below(fs::path base, const std::vector<std::string>& parts, std::size_t from) {
    for (std::size_t i = from; i < parts.size(); ++i) {
        base /= parts[i];
        if (::mkdir(base.c_str(), 0777) == 0)
            continue;
        const int code = errno;
        if (is_dir(base))
            continue;
        return util::err(fmt::format("Couldn't create the download folder ({})", util::os_error(code)));
    }
    return {};
}

} // namespace

util::Result<std::filesystem::path> confine_dest(const std::filesystem::path& dest,
                                                 std::span<const std::filesystem::path> roots) {
    auto parts = plain_components(dest);
    if (!parts)
        return outside();

    std::vector<fs::path> resolved_roots;
    for (const auto& root : roots) {
        if (auto r = real_path(root))
            resolved_roots.push_back(std::move(*r));
    }
    if (resolved_roots.empty())
        return outside();

    // The deepest ancestor (dest itself included) that the system can stat, following links.
    std::size_t depth = parts->size();
    while (!stat_ok(join(*parts, depth))) {
        if (depth == 0)
            return outside();
        --depth;
    }
    auto ancestor = real_path(join(*parts, depth));
    if (!ancestor || !is_dir(*ancestor) || !inside_any(*ancestor, resolved_roots))
        return outside();

    TRY_VOID(create_below(*ancestor, *parts, depth));

    fs::path target = *ancestor;
    for (std::size_t i = depth; i < parts->size(); ++i)
        target /= (*parts)[i];
    // Checked again after creating: a component may have been swapped for a link meanwhile.
    auto canonical = real_path(target);
    if (!canonical || !is_dir(*canonical) || !inside_any(*canonical, resolved_roots))
        return outside();
    return *canonical;
}

} // namespace canvas
