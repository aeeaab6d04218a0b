#include "account/session.h"

#include "hex.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>
#include <utility>

namespace account {

namespace {

std::optional<nlohmann::json> parse_object(std::string_view text) {
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    return j;
}

// A field that may be a string, null or absent; any other type fails the whole record.
bool optional_string(const nlohmann::json& j, const char* key, std::optional<std::string>& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return true;
    if (!it->is_string())
        return false;
    out = it->get<std::string>();
    return true;
}

std::string system_error(int code) {
    return std::generic_category().message(code);
}

// Closes a descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

bool is_machine_id(std::string_view text) {
    static constexpr std::array<std::size_t, 5> k_groups = {8, 4, 4, 4, 12};
    std::size_t start = 0;
    for (std::size_t g = 0; g < k_groups.size(); ++g) {
        const std::size_t end = g + 1 < k_groups.size() ? text.find('-', start) : text.size();
        if (end == std::string_view::npos || end - start != k_groups[g])
            return false;
        for (std::size_t i = start; i < end; ++i) {
            const char c = text[i];
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
                return false;
        }
        start = end + 1;
    }
    if (text[14] != '4')
        return false;
    const char variant = text[19];
    return variant == '8' || variant == '9' || variant == 'a' || variant == 'b';
}

std::string machine_id_from(std::array<std::uint8_t, 16> bytes) {
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    const std::string digits = hex(std::span<const std::uint8_t>(bytes));
    return digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" +
           digits.substr(16, 4) + "-" + digits.substr(20);
}

std::optional<Record> Record::parse(std::string_view text) {
    auto j = parse_object(text);
    if (!j)
        return std::nullopt;
    auto token = j->find("token");
    if (token == j->end() || !token->is_string())
        return std::nullopt;
    Record r;
    r.token = token->get<std::string>();
    if (!optional_string(*j, "name", r.name) || !optional_string(*j, "email", r.email) ||
        !optional_string(*j, "university", r.university) ||
        !optional_string(*j, "university_other", r.university_other))
        return std::nullopt;
    return r;
}

std::string Record::to_text() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["token"] = token;
    if (name)
        j["name"] = *name;
    if (email)
        j["email"] = *email;
    if (university)
        j["university"] = *university;
    if (university_other)
        j["university_other"] = *university_other;
    return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<std::string> token_from(std::string_view answer) {
    auto j = parse_object(answer);
    if (!j)
        return std::nullopt;
    auto token = j->find("token");
    if (token == j->end() || !token->is_string())
        return std::nullopt;
    auto text = token->get<std::string>();
    if (text.empty() || text.size() > k_max_token)
        return std::nullopt;
    return text;
}

std::optional<std::string> account_id_of(std::string_view token) {
    const auto dot = token.find('.');
    if (dot == std::string_view::npos || dot + 1 == token.size())
        return std::nullopt;
    const std::string_view id = token.substr(0, dot);
    if (!id.starts_with("u_"))
        return std::nullopt;
    return std::string(id);
}

cmd::Json status_json(std::string_view machine, const Record* record) {
    auto value = [](const std::optional<std::string>& v) { return v ? cmd::Json(*v) : cmd::Json(nullptr); };
    cmd::Json out = cmd::Json::object();
    out["machine"] = std::string(machine);
    out["name"] = record ? value(record->name) : nullptr;
    out["email"] = record ? value(record->email) : nullptr;
    out["university"] = record ? value(record->university) : nullptr;
    out["university_other"] = record ? value(record->university_other) : nullptr;
    return out;
}

UniversityWord university_in(std::string_view answer) {
    auto j = parse_object(answer);
    if (!j)
        return {};
    auto it = j->find("university");
    if (it == j->end())
        return {};
    if (it->is_null())
        return {UniversityWord::Kind::NoUniversity, {}};
    if (!it->is_string() || !is_university_id(it->get_ref<const std::string&>()))
        return {};
    University u{it->get<std::string>(), std::nullopt};
    if (u.id == k_other_university) {
        auto other = j->find("universityOther");
        if (other != j->end() && other->is_string())
            u.other = canonical_university_other(other->get_ref<const std::string&>());
    }
    return {UniversityWord::Kind::Named, std::move(u)};
}

std::optional<std::string> checked_field(std::string_view answer, std::string_view key,
                                         std::optional<std::string> (*canon)(std::string_view)) {
    auto j = parse_object(answer);
    if (!j)
        return std::nullopt;
    auto it = j->find(key);
    if (it == j->end() || !it->is_string())
        return std::nullopt;
    return canon(it->get_ref<const std::string&>());
}

SmallFile read_small(const std::filesystem::path& path, std::size_t limit) {
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0)
        return {errno == ENOENT ? SmallFile::Kind::Missing : SmallFile::Kind::Unreadable, {}};
    struct stat st {};
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return {SmallFile::Kind::Unreadable, {}};
    if (static_cast<std::uint64_t>(st.st_size) > limit)
        return {SmallFile::Kind::TooLarge, {}};
    // Read one byte past the limit, so a file that grew after the size check is still refused.
    std::string text;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return {SmallFile::Kind::Unreadable, {}};
        }
        if (n == 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > limit)
            return {SmallFile::Kind::TooLarge, {}};
    }
    return {SmallFile::Kind::Text, std::move(text)};
}

util::Result<void> write_whole(const std::filesystem::path& path, std::string_view text, unsigned mode) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec)
        return util::err(ec.message());

    // A name of our own beside the target; O_EXCL refuses one left over or planted there.
    std::random_device random;
    std::string temp;
    Fd f;
    for (int attempt = 0; attempt < 8 && f.fd < 0; ++attempt) {
        temp = fmt::format("{}.{:08x}.tmp", path.string(), random());
        f.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (f.fd < 0 && errno != EEXIST)
            return util::err(system_error(errno));
    }
    if (f.fd < 0)
        return util::err(system_error(EEXIST));
    auto fail = [&temp](int code) {
        ::unlink(temp.c_str());
        return util::err(system_error(code));
    };
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(f.fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(f.fd) != 0)
        return fail(errno);
    const int fd = std::exchange(f.fd, -1);
    if (::close(fd) != 0)
        return fail(errno);
    if (::rename(temp.c_str(), path.c_str()) != 0)
        return fail(errno);
    return {};
}

} // namespace account
