/*
 * Converts between JSON text and the account's session data, and builds and checks the identifiers
 * that go with it. The JSON readers all start at parse_object, so malformed text and non-objects
 * give an empty result instead of an exception. Reading a stored record is strict, as one field of
 * the wrong type fails the whole, while university_in can drop a bad typed name and keep the rest.
 * Record::parse and Record::to_text must agree on their key names, or saved fields are lost on the
 * next read.
 */
#include "account/session.h"

#include "hex.h"

#include <nlohmann/json.hpp>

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
    // `out` is left as it was, so it has to be empty on entry for null and absent to mean "no
    // value".
    if (it == j.end() || it->is_null())
        return true;
    if (!it->is_string())
        return false;
    out = it->get<std::string>();
    return true;
}

} // namespace

bool is_machine_id(std::string_view text) {
    static constexpr std::array<std::size_t, 5> k_groups = {8, 4, 4, 4, 12};
    std::size_t start = 0;
    for (std::size_t g = 0; g < k_groups.size(); ++g) {
        // The first four groups end at a hyphen, and the last runs to the end of the text, so
        // anything extra gives it the wrong length. `start` is at most one past a found hyphen,
        // which keeps end - start from wrapping.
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
    // The loop has proved a length of 36, with groups starting at 0, 9, 14, 19 and 24, so both
    // reads below are in range.
    if (text[14] != '4')
        return false;
    const char variant = text[19];
    return variant == '8' || variant == '9' || variant == 'a' || variant == 'b';
}

std::string machine_id_from(std::array<std::uint8_t, 16> bytes) {
    // The high half of byte 6 becomes the first digit of the third group: 0xAB turns into 0x4B. In
    // byte 8 only the top two bits are replaced, so 0xFF turns into 0xBF and its first digit is 8,
    // 9, a or b.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    const std::string digits = hex(std::span<const std::uint8_t>(bytes));
    // The offsets rely on hex giving two digits per byte, 32 in all, and is_machine_id accepts
    // them only in lower case.
    return digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" +
           digits.substr(16, 4) + "-" + digits.substr(20);
}

std::optional<Record> Record::parse(std::string_view text) {
    auto j = parse_object(text);
    if (!j)
        return std::nullopt;
    auto token = j->find("token");
    // Only the type is checked here; the length limits of token_from are not applied to a stored
    // token.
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
    // The ordered type keeps the fields in the order they are added; the plain one would sort the
    // keys.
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
    // Invalid UTF-8 is written as replacement characters instead of throwing, so such a field
    // reads back changed.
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
    // "u_7.abc" yields "u_7", but "u_7." yields nothing because no secret follows the dot.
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
    // An absent field tells nothing, whereas an explicit null says that the account has no
    // university. Callers can tell the two apart by the kind.
    if (it == j->end())
        return {};
    if (it->is_null())
        return {UniversityWord::Kind::NoUniversity, {}};
    if (!it->is_string() || !is_university_id(it->get_ref<const std::string&>()))
        return {};
    University u{it->get<std::string>(), std::nullopt};
    // Unlike canonical_university, a missing or invalid typed name does not refuse the answer: it
    // stays Named with `other` empty. The key is "universityOther" here but "university_other" in
    // the stored record.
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
    // `canon` sees a view into `j`, which ends with this function, so it must answer a string of
    // its own, as its return type requires.
    return canon(it->get_ref<const std::string&>());
}

} // namespace account
