/*
 * Handles a file dropped on the notch in one of two ways. hold stores its path and cleaned name in
 * the shared list under a token, and take later removes that entry and reads the bytes, so the
 * file isn't opened until then. file_into instead copies the file at once into a folder under the
 * notes root, choosing a name that is still free. Both routes clean names with safe_name and open
 * the source with open_source, then check the open descriptor and not the path. Failures come back
 * as sentences meant for the user.
 */
#include "notch/drops.h"

#include "canvas.h"
#include "hex.h"
#include "notch.h"
#include "util/fd.h"
#include "util/files.h"
#include "util/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace notch {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view k_gone = "That file is no longer attached. Drop it on the notch again.";
constexpr std::string_view k_unreadable = "That file could not be read";

std::string too_large(std::uint64_t bytes) {
    // Rounds up, so a file one byte over the limit (31,457,281 bytes) is reported as 31 MB and not
    // as the 30 MB that is allowed.
    const std::uint64_t mib = (bytes + 1'048'575) / 1'048'576;
    return fmt::format("That file is {} MB. Attachments can be up to 30 MB each.", mib);
}

std::string new_token() {
    std::array<std::uint8_t, 12> bytes{};
    // A short or failed read of random bytes falls through to the time-based token. Its leading
    // "t" is not a hex digit, which is how hold tells the two kinds apart.
    if (getrandom(bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()))
        return hex(bytes);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return fmt::format("t{}", ms);
}

// Opens a dropped file once, following links as the student's file manager does, without waiting:
// O_NONBLOCK makes even the open of a FIFO return at once, and the descriptor is then checked.
util::Fd open_source(const fs::path& path) {
    return util::Fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
}

// Copies everything readable from `in` to `out`.
util::Result<void> copy_all(int in, int out) {
    bool ranges = true;
    char buffer[64 * 1024];
    for (;;) {
        if (ranges) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if (n > 0)
                continue;
            if (n == 0)
                return {};
            // These errors mean that this pair of files can't be copied this way, for example
            // across file systems, and not that the data is unreadable.
            if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
                ranges = false;
                continue;
            }
            if (errno == EINTR)
                continue;
            return util::err(util::os_error(errno));
        }
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            return {};
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return util::err(util::os_error(errno));
        }
        // write may accept fewer bytes than it is given, so the rest of the buffer is offered
        // again until it is gone.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return util::err(util::os_error(errno));
            }
            done += w;
        }
    }
}

std::string copy_failed(std::string_view why) {
    return fmt::format("The copy failed ({})", why);
}

} // namespace

std::optional<std::string> safe_name(std::string_view name) {
    std::string kept;
    kept.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        // Steps by whole code points, so a multi-byte character is kept or dropped as a unit.
        const auto cp = util::code_point_at(name, i);
        const bool control = cp.value <= 0x1F || (cp.value >= 0x7F && cp.value <= 0x9F);
        if (!control && cp.value != '/' && cp.value != ':')
            kept.append(name.substr(i, cp.length));
        i += cp.length;
    }
    std::string_view rest = util::trim(kept);
    // Leading dots would make a hidden file. "../a:b.txt" has become "..ab.txt" by now and ends as
    // "ab.txt".
    while (!rest.empty() && rest.front() == '.')
        rest.remove_prefix(1);
    // Removing dots can uncover a blank: ". a.txt" leaves " a.txt".
    rest = util::trim(rest);
    // A name of dots and blanks alone (". .." leaves "..") would name the folder itself or its parent.
    const bool dots_only = std::all_of(rest.begin(), rest.end(), [](char c) { return c == '.' || c == ' '; });
    // The limit counts bytes, not characters. It leaves room for the number file_into may add
    // within the 255 bytes that common Linux file systems allow.
    if (rest.empty() || dots_only || rest.size() > 200)
        return std::nullopt;
    return std::string(rest);
}

// Checks just the name; a missing or unreadable file is noticed later, in take.
std::optional<Held> hold(const fs::path& path) {
    const std::string last = path.filename().string();
    if (!util::is_valid_utf8(last))
        return std::nullopt;
    auto name = safe_name(last);
    if (!name)
        return std::nullopt;
    std::string token = new_token();
    with_shared([&](Shared& s) {
        // A time-based token can repeat within a millisecond; it never takes a held entry's place.
        const auto taken = [&](const std::string& t) {
            return std::any_of(s.held.begin(), s.held.end(), [&](const auto& e) { return e.first == t; });
        };
        // Cuts off any earlier suffix before adding the next, so "t123" is followed by "t123-2"
        // and then "t123-3".
        for (int n = 2; taken(token) && token.starts_with('t'); ++n)
            token = fmt::format("{}-{}", token.substr(0, token.find('-')), n);
        // Keeps tokens unique in the list, which take relies on when it stops at the first match.
        std::erase_if(s.held, [&](const auto& e) { return e.first == token; });
        // The oldest goes first, as the popover shows the newest drops.
        while (s.held.size() >= k_max_held)
            s.held.erase(s.held.begin());
        s.held.emplace_back(token, HeldFile{*name, path.string()});
    });
    return Held{std::move(token), std::move(*name)};
}

util::Result<util::Bytes> take(std::string_view token, std::string_view caller) {
    // Checked before the list is touched, so a refused caller doesn't use up the entry.
    if (caller != "main")
        return util::err("Only Tuvora's main window can read a dropped file");
    const auto entry = with_shared([&](Shared& s) -> std::optional<HeldFile> {
        const auto it = std::find_if(s.held.begin(), s.held.end(), [&](const auto& e) { return e.first == token; });
        if (it == s.held.end())
            return std::nullopt;
        HeldFile file = std::move(it->second);
        // The entry goes before the file is read, so a failed read also needs a new drop. The
        // reading itself happens after with_shared has returned.
        s.held.erase(it);
        return file;
    });
    if (!entry)
        return util::err(std::string(k_gone));
    const util::Fd fd = open_source(entry->path);
    struct stat st {};
    // Checks the opened descriptor, so the answer concerns the very file that will be read.
    // Folders, pipes and devices are refused.
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return util::err(std::string(k_unreadable));
    if (static_cast<std::uint64_t>(st.st_size) > k_max_take)
        return util::err(too_large(static_cast<std::uint64_t>(st.st_size)));
    // At most one byte past the limit: a file that grew since the check is refused by its size too.
    util::Bytes bytes(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
        // A full buffer must grow before the next read, because a read of zero bytes would look
        // like the end of the file. Growth stops one byte past the limit, which is enough to prove
        // the file too large.
        if (got == bytes.size()) {
            if (got > k_max_take)
                break;
            bytes.resize(std::min<std::size_t>(bytes.size() * 2 + 4096, k_max_take + 1));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return util::err(std::string(k_unreadable));
        }
        got += static_cast<std::size_t>(n);
    }
    if (got > k_max_take) {
        struct stat now {};
        const std::uint64_t size = ::fstat(fd.get(), &now) == 0 ? static_cast<std::uint64_t>(now.st_size) : got;
        // The file may have changed size again, so the message uses at least the number of bytes
        // really read.
        return util::err(too_large(std::max<std::uint64_t>(size, got)));
    }
    bytes.resize(got);
    return bytes;
}

void forget(std::string_view token) {
    with_shared([&](Shared& s) { std::erase_if(s.held, [&](const auto& e) { return e.first == token; }); });
}

bool can_ask() {
    return with_shared([](const Shared& s) { return s.content.ask; });
}

DropSide popover_side(double inner_width, double scale, double x, bool ask) {
    // Written as a negation so that NaN also falls back to 1.
    if (!(scale > 0))
        scale = 1;
    const double half = inner_width > 0 ? inner_width / 2 : 0;
    // Brings x to logical points first. With a width of 400 and a scale of 2, x 300 is 150 and
    // files, while x 500 is 250 and asks if allowed. An unknown width puts the dividing line at 0.
    if (x / scale < half)
        return DropSide::File;
    return ask ? DropSide::Ask : DropSide::File;
}

// Checks the source and its name before touching the notes folder, so a drop that can't be filed
// leaves no folder behind.
util::Result<std::string> file_into(const fs::path& root, std::optional<std::string_view> unit,
                                    const fs::path& source) {
    const util::Fd in = open_source(source);
    struct stat st {};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0)
        return util::err(std::string(k_unreadable));
    if (!S_ISREG(st.st_mode))
        return util::err("Only files can be filed, not folders");
    const std::string last = source.filename().string();
    const auto name = util::is_valid_utf8(last) ? safe_name(last) : std::nullopt;
    if (!name)
        return util::err("That file has no usable name");

    std::string folder = "Inbox";
    // Without a unit, or when unit_code finds no code in it, the file goes to "Inbox".
    if (unit) {
        if (auto code = unit_code(*unit))
            folder = std::move(*code);
    }
    std::error_code ec;
    if (!fs::is_directory(root, ec))
        return util::err("Choose a notes folder in Settings first, then drop it again");
    const fs::path roots[] = {root};
    auto confined = canvas::confine_dest(root / folder, roots);
    if (!confined) {
        // A folder that could not be made is a failed copy, not a folder outside the notes.
        const std::string& why = confined.error();
        // Depends on the wording of confine_dest's error. The reason inside its brackets is lifted
        // out, so "(Permission denied)" gives "The copy failed (Permission denied)"; without
        // brackets the whole text is used.
        if (why.starts_with("Couldn't create")) {
            const auto open = why.find('(');
            const auto close = why.rfind(')');
            return util::err(copy_failed(open != std::string::npos && close > open
                                             ? std::string_view(why).substr(open + 1, close - open - 1)
                                             : std::string_view(why)));
        }
        return util::err("That unit folder leads outside your notes folder, so nothing was copied");
    }
    // The file is created, and removed on failure, relative to this descriptor, so both happen in
    // the same folder even if its path changes meanwhile.
    const util::Fd dir(::open(confined->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0)
        return util::err(copy_failed(util::os_error(errno)));

    // The first free name, claimed by creating it: a file already there is never replaced, and two
    // filings of one name at the same moment each get a file of their own.
    const auto dot = name->rfind('.');
    // The number goes before the last extension: a second "essay.pdf" becomes "essay 2.pdf".
    // safe_name has removed leading dots, so the stem is not empty.
    const std::string stem = dot == std::string::npos ? *name : name->substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name->substr(dot);
    std::string target;
    util::Fd out;
    for (int n = 1; n <= 9999 && out.get() < 0; ++n) {
        target = n == 1 ? *name : fmt::format("{} {}{}", stem, n, extension);
        out.reset(::openat(dir.get(), target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        // A name already taken leads to the next number; any other error would meet the next name
        // too, so it ends the attempt.
        if (out.get() < 0 && errno != EEXIST)
            return util::err(copy_failed(util::os_error(errno)));
    }
    if (out.get() < 0)
        return util::err(copy_failed("no free name is left for it in that folder"));
    if (auto copied = copy_all(in.get(), out.get()); !copied) {
        // Nothing half-written stays behind in the notes folder.
        ::unlinkat(dir.get(), target.c_str(), 0);
        return util::err(copy_failed(copied.error()));
    }
    // lexically_relative compares paths as text, so links in the root are resolved first; if that
    // fails, the root is used as given.
    fs::path base = fs::canonical(root, ec);
    if (ec)
        base = root;
    const fs::path relative = (*confined / target).lexically_relative(base);
    return util::utf8_lossy(relative.string());
}

} // namespace notch
