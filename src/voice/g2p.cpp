/*
 * Turns English text into the phoneme letters the voice model has ids for. The outer converter
 * scans the text and looks words up in two dictionaries; a word they lack goes to the Oov hook,
 * which tries an inner converter, then a split into known parts, then letter-to-sound rules.
 * Phonemiser builds this chain from the pack's files and then drops whatever the token table
 * doesn't know. The two converters share the same read-only tables, and the inner one has no hook,
 * so the chain can't call itself.
 */
#include "voice/g2p.h"

#include "log.h"
#include "util/text.h"
#include "voice/lts.h"
#include "voice/text.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <charconv>
#include <fstream>
#include <sstream>

namespace voice::g2p {

namespace {

constexpr std::string_view k_target = "app_lib::voice";
// Stands for a word nobody could read. Oov::phonemize looks for it to reject an inner reading, and
// as it has no token id, Phonemiser::phonemes drops it from the result.
constexpr std::string_view k_unknown = "❓";

struct Token {
    char32_t c;
    std::int64_t id;
};

// The ids are fed to the model as they stand, so they can't be renumbered. Id 0 is missing because
// the engine uses it as padding. The array's size must follow the number of entries: one too few
// would leave a zero entry mapping U+0000 to that padding id.
constexpr std::array<Token, 114> k_tokens = {{
    {U';', 1},      {U':', 2},      {U',', 3},      {U'.', 4},      {U'!', 5},      {U'?', 6},
    {U'\u2014', 9}, {U'\u2026', 10}, {U'"', 11},    {U'(', 12},     {U')', 13},     {U'\u201C', 14},
    {U'\u201D', 15}, {U' ', 16},    {U'\u0303', 17}, {U'\u02A3', 18}, {U'\u02A5', 19}, {U'\u02A6', 20},
    {U'\u02A8', 21}, {U'\u1D5D', 22}, {U'\uAB67', 23}, {U'A', 24},   {U'I', 25},     {U'O', 31},
    {U'Q', 33},     {U'S', 35},     {U'T', 36},     {U'W', 39},     {U'Y', 41},     {U'\u1D4A', 42},
    {U'a', 43},     {U'b', 44},     {U'c', 45},     {U'd', 46},     {U'e', 47},     {U'f', 48},
    {U'h', 50},     {U'i', 51},     {U'j', 52},     {U'k', 53},     {U'l', 54},     {U'm', 55},
    {U'n', 56},     {U'o', 57},     {U'p', 58},     {U'q', 59},     {U'r', 60},     {U's', 61},
    {U't', 62},     {U'u', 63},     {U'v', 64},     {U'w', 65},     {U'x', 66},     {U'y', 67},
    {U'z', 68},     {U'\u0251', 69}, {U'\u0250', 70}, {U'\u0252', 71}, {U'\u00E6', 72}, {U'\u03B2', 75},
    {U'\u0254', 76}, {U'\u0255', 77}, {U'\u00E7', 78}, {U'\u0256', 80}, {U'\u00F0', 81}, {U'\u02A4', 82},
    {U'\u0259', 83}, {U'\u025A', 85}, {U'\u025B', 86}, {U'\u025C', 87}, {U'\u025F', 90}, {U'\u0261', 92},
    {U'\u0265', 99}, {U'\u0268', 101}, {U'\u026A', 102}, {U'\u029D', 103}, {U'\u026F', 110}, {U'\u0270', 111},
    {U'\u014B', 112}, {U'\u0273', 113}, {U'\u0272', 114}, {U'\u0274', 115}, {U'\u00F8', 116}, {U'\u0278', 118},
    {U'\u03B8', 119}, {U'\u0153', 120}, {U'\u0279', 123}, {U'\u027E', 125}, {U'\u027B', 126}, {U'\u0281', 128},
    {U'\u027D', 129}, {U'\u0282', 130}, {U'\u0283', 131}, {U'\u0288', 132}, {U'\u02A7', 133}, {U'\u028A', 135},
    {U'\u028B', 136}, {U'\u028C', 138}, {U'\u0263', 139}, {U'\u0264', 140}, {U'\u03C7', 142}, {U'\u028E', 143},
    {U'\u0292', 147}, {U'\u0294', 148}, {U'\u02C8', 156}, {U'\u02CC', 157}, {U'\u02D0', 158}, {U'\u02B0', 162},
    {U'\u02B2', 164}, {U'\u2193', 169}, {U'\u2192', 171}, {U'\u2197', 172}, {U'\u2198', 173}, {U'\u1D7B', 177},
}};

// Punctuation of the token table, which the converter keeps in its output.
bool kept_punctuation(char32_t c) {
    // Each of these must also be in k_tokens, or Phonemiser::phonemes would remove it again.
    switch (c) {
    case U';': case U':': case U',': case U'.': case U'!': case U'?': case U'\u2014': case U'\u2026':
    case U'"': case U'(': case U')': case U'\u201C': case U'\u201D':
        return true;
    default:
        return false;
    }
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
    std::size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        // Searching goes on behind the inserted text, so a replacement that contains the searched
        // text is not replaced again. `from` must not be empty.
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
}

icu::UnicodeString ustr(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}
std::string utf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}
std::string lower(std::string_view s) {
    auto u = ustr(s);
    return utf8(u.toLower(icu::Locale::getRoot()));
}
std::string capitalised(std::string_view s) {
    auto u = ustr(s);
    if (u.isEmpty())
        return {};
    // Moves by one code point rather than one UTF-16 unit, so a first letter outside the basic
    // plane stays whole. lONDON becomes London.
    icu::UnicodeString head(u, 0, u.moveIndex32(0, 1));
    icu::UnicodeString rest(u, u.moveIndex32(0, 1));
    return utf8(head.toUpper(icu::Locale::getRoot())) + utf8(rest.toLower(icu::Locale::getRoot()));
}

// Marks and apostrophes are passed over, so DON'T counts as capitals. A word without a letter
// doesn't, and neither does one with a letter that has no case.
bool all_capitals(std::string_view word) {
    bool any = false;
    for (std::size_t i = 0; i < word.size();) {
        auto cp = util::code_point_at(word, i);
        i += cp.length;
        if (u_isalpha(static_cast<UChar32>(cp.value))) {
            if (!u_isupper(static_cast<UChar32>(cp.value)))
                return false;
            any = true;
        }
    }
    return any;
}

// Letter names for spelling a word in capitals that no table knows.
std::string letter_name(char32_t upper, bool british) {
    static constexpr std::array<std::string_view, 26> us = {
        "ˈA", "bˈi", "sˈi", "dˈi", "ˈi", "ˈɛf", "ʤˈi", "ˈAʧ", "ˈI", "ʤˈA", "kˈA", "ˈɛl", "ˈɛm",
        "ˈɛn", "ˈO", "pˈi", "kjˈu", "ˈɑɹ", "ˈɛs", "tˈi", "jˈu", "vˈi", "dˈʌbəlju", "ˈɛks", "wˈI", "zˈi"};
    if (upper < U'A' || upper > U'Z')
        return {};
    // The names stand in alphabetical order, so B is index 1. British names differ for O, R and Z
    // alone and are returned before the table is used.
    const std::size_t k = upper - U'A';
    if (british) {
        if (upper == U'O') return "ˈQ";
        if (upper == U'R') return "ˈɑː";
        if (upper == U'Z') return "zˈɛd";
    }
    return std::string(us[k]);
}

// Scans text into words, digit runs and punctuation. A word is looked up first; what happens to an
// unknown one depends on the hook: with a hook its answer is final, without one a word in capitals
// is spelled out. The hook is borrowed and must outlive the converter.
class LexiconConverter final : public Converter {
  public:
    LexiconConverter(bool british, LexiconPtr gold, LexiconPtr silver, Hook* hook)
        : m_british(british), m_gold(std::move(gold)), m_silver(std::move(silver)), m_hook(hook) {
        // An empty table takes the place of a missing one, here and in the setters, so lookup and
        // the accessors never meet a null pointer.
        if (!m_gold) m_gold = std::make_shared<const Lexicon>();
        if (!m_silver) m_silver = std::make_shared<const Lexicon>();
    }
    void set_gold(LexiconPtr t) override { m_gold = t ? std::move(t) : std::make_shared<const Lexicon>(); }
    void set_silver(LexiconPtr t) override { m_silver = t ? std::move(t) : std::make_shared<const Lexicon>(); }
    const Lexicon& gold() const override { return *m_gold; }
    const Lexicon& silver() const override { return *m_silver; }

    util::Result<std::string> read(std::string_view text) override {
        std::string out;
        // Invalid bytes become U+FFFD, which is neither letter, digit nor kept punctuation and so
        // falls out of the scan.
        const std::string valid = util::utf8_lossy(text);
        std::size_t i = 0;
        // Puts the spaces back that the scan skips. Punctuation is appended without one, so "yes,
        // no" becomes the first reading, the comma, a space and the second reading.
        auto add_piece = [&](const std::string& piece) {
            if (piece.empty())
                return;
            // Opening brackets and quotes stay against the word they open.
            if (!out.empty() && !out.ends_with("(") && !out.ends_with("\u201C"))
                out += ' ';
            out += piece;
        };
        while (i < valid.size()) {
            auto cp = util::code_point_at(valid, i);
            const auto c = static_cast<UChar32>(cp.value);
            if (u_isalpha(c)) {
                std::size_t j = i;
                while (j < valid.size()) {
                    auto next = util::code_point_at(valid, j);
                    const auto n = static_cast<UChar32>(next.value);
                    // An apostrophe belongs to the word when a letter follows: don't is one word,
                    // while in dogs' the word ends at the s and the apostrophe is dropped.
                    const bool apostrophe = (n == U'\'' || n == U'\u2019') && j + next.length < valid.size() &&
                                            u_isalpha(static_cast<UChar32>(
                                                util::code_point_at(valid, j + next.length).value));
                    // Combining accents count as part of the word, so an e followed by U+0301
                    // doesn't cut it in two.
                    if (!u_isalpha(n) && !u_hasBinaryProperty(n, UCHAR_DIACRITIC) && !apostrophe)
                        break;
                    j += next.length;
                }
                add_piece(word(std::string_view(valid).substr(i, j - i)));
                i = j;
            } else if (cp.value >= U'0' && cp.value <= U'9') {
                std::size_t j = i;
                // Can go byte by byte, as an ASCII digit never occurs inside a longer sequence.
                // For 3.14 this reads 3, then the point is kept as punctuation, then 14 is read.
                while (j < valid.size() && util::is_ascii_digit(valid[j]))
                    ++j;
                add_piece(number(std::string_view(valid).substr(i, j - i)));
                i = j;
            } else if (kept_punctuation(cp.value)) {
                util::append_utf8(out, cp.value);
                i += cp.length;
            } else {
                // White space, hyphens and other signs leave nothing behind; they merely end the
                // word before them.
                i += cp.length;
            }
        }
        return out;
    }

  private:
    std::optional<std::string> lookup(std::string_view w) const {
        // All three spellings are tried in the first table before the second is asked, so a
        // lower-case match in gold wins over an exact one in silver. An entry without a usable
        // reading doesn't end the search. The exact spelling goes first because capitals can
        // change the word, as with Polish and polish.
        for (const Lexicon* table : {m_gold.get(), m_silver.get()}) {
            for (const std::string& form : {std::string(w), lower(w), capitalised(w)}) {
                auto it = table->find(form);
                if (it == table->end())
                    continue;
                if (auto r = it->second.reading())
                    return std::string(*r);
            }
        }
        return std::nullopt;
    }

    std::string word(std::string_view w) {
        if (auto known = lookup(w))
            return *known;
        // Returns in either case, so the spelling below is reached just in a converter without a
        // hook. The outer converter still gets spelled words, through the hook's inner converter.
        if (m_hook) {
            if (auto read = m_hook->phonemize(w))
                return *read;
            return std::string(k_unknown);
        }
        if (all_capitals(w)) {
            std::string spelled;
            for (std::size_t i = 0; i < w.size();) {
                auto cp = util::code_point_at(w, i);
                i += cp.length;
                std::string letter;
                util::append_utf8(letter, cp.value);
                // A reading from the tables goes before the built-in name. If they have none for
                // its letters, USB becomes "jˈu ˈɛs bˈi"; an apostrophe has no name and is
                // skipped.
                std::string name = lookup(letter).value_or(letter_name(cp.value, m_british));
                if (name.empty())
                    continue;
                // The space between letter names matters beyond the sound: Oov::phonemize counts
                // these pieces to recognise a spelled word.
                if (!spelled.empty())
                    spelled += ' ';
                spelled += name;
            }
            if (!spelled.empty())
                return spelled;
        }
        return std::string(k_unknown);
    }

    // Numbers in words; from a million up the number words keep digits, so those are read digit by digit.
    std::string number(std::string_view digits) {
        std::string words;
        std::uint64_t n = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        // A run too long for 64 bits makes from_chars fail and so is read digit by digit, as is
        // 1000000. Leading zeros are lost below that limit: 007 is read as 7.
        if (ec == std::errc() && end == digits.data() + digits.size() && n < 1000000) {
            words = voice::text::cardinal(n);
        } else {
            for (char d : digits) {
                if (!words.empty())
                    words += ' ';
                words += voice::text::cardinal(static_cast<std::uint64_t>(d - '0'));
            }
        }
        std::string out;
        std::size_t start = 0;
        while (start < words.size()) {
            // Splits at hyphens as well as spaces, because the dictionary is asked for one word at
            // a time. Each piece takes the same way as a word of the text, hook included.
            std::size_t stop = words.find_first_of(" -", start);
            if (stop == std::string::npos)
                stop = words.size();
            if (stop > start) {
                const std::string w = word(std::string_view(words).substr(start, stop - start));
                if (!out.empty())
                    out += ' ';
                out += w;
            }
            start = stop + 1;
        }
        return out;
    }

    bool m_british;
    LexiconPtr m_gold;
    LexiconPtr m_silver;
    Hook* m_hook;
};

util::Result<std::string> read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code ec(errno, std::generic_category());
        return util::err(ec.message());
    }
    // An empty file comes back as an empty text, which parse_lexicon then refuses as invalid JSON.
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad())
        return util::err("read failed");
    return ss.str();
}

} // namespace

// A plain entry has one reading. A tagged one has several by tag, of which DEFAULT alone is used;
// if that is absent or null, the word counts as having no reading. The view points into the entry
// and lives no longer than it.
std::optional<std::string_view> Entry::reading() const {
    if (!tagged)
        return plain ? std::optional<std::string_view>(*plain) : std::nullopt;
    auto it = tags.find("DEFAULT");
    if (it == tags.end() || !it->second)
        return std::nullopt;
    return std::string_view(*it->second);
}

namespace {

// Reads a lexicon file straight into its table, without a document in between: the files are a few
// megabytes and are read on the first sentence a voice says.
class LexiconReader final : public nlohmann::json::json_sax_t {
  public:
    explicit LexiconReader(Lexicon& out) : m_out(out) {}
    std::string error;

    bool null() override { return value(std::nullopt); }
    bool boolean(bool) override { return wrong(); }
    bool number_integer(number_integer_t) override { return wrong(); }
    bool number_unsigned(number_unsigned_t) override { return wrong(); }
    bool number_float(number_float_t, const string_t&) override { return wrong(); }
    bool string(string_t& v) override { return value(std::move(v)); }
    bool binary(binary_t&) override { return wrong(); }
    bool start_object(std::size_t) override {
        // The depth is 0 outside, 1 among the words and 2 among the tags of one word. In {"a":
        // "x", "b": {"DEFAULT": "y"}} the word a is stored as soon as its string is read, and b
        // when its inner object ends. A third level is refused.
        if (m_depth == 0) {
            m_depth = 1;
            return true;
        }
        if (m_depth == 1) {
            m_depth = 2;
            // A fresh entry for each object, so no tags are carried over from the word before.
            m_entry = Entry{std::nullopt, {}, true};
            return true;
        }
        return wrong();
    }
    bool key(string_t& k) override {
        if (m_depth == 1)
            m_word = std::move(k);
        else
            m_tag = std::move(k);
        return true;
    }
    bool end_object() override {
        // Storing waits for the closing brace, when all tags are in. If a word occurs twice, the
        // later entry replaces the earlier one.
        if (m_depth == 2)
            m_out.insert_or_assign(std::move(m_word), std::move(m_entry));
        --m_depth;
        return true;
    }
    bool start_array(std::size_t) override { return wrong(); }
    bool end_array() override { return wrong(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& e) override {
        error = e.what();
        return false;
    }

  private:
    bool value(std::optional<std::string> v) {
        // A null is accepted as the value of a tag, but not in place of a whole entry, where it
        // falls through to the error.
        if (m_depth == 1 && v) {
            m_out.insert_or_assign(std::move(m_word), Entry{std::move(v), {}, false});
            return true;
        }
        if (m_depth == 2) {
            m_entry.tags.insert_or_assign(std::move(m_tag), std::move(v));
            return true;
        }
        return wrong();
    }
    bool wrong() {
        // Returning false stops the parser at once; the message is kept in `error` for
        // parse_lexicon. Past depth 0 the last key read is in m_word, so the message can name it.
        error = m_depth == 0 ? "the dictionary is not a JSON object"
                             : fmt::format("the entry for \"{}\" is not a reading", m_word);
        return false;
    }
    Lexicon& m_out;
    int m_depth = 0;
    std::string m_word, m_tag;
    Entry m_entry;
};

} // namespace

util::Result<Lexicon> parse_lexicon(std::string_view json) {
    Lexicon out;
    LexiconReader reader(out);
    if (!nlohmann::json::sax_parse(json, &reader) || !reader.error.empty())
        return util::err(reader.error.empty() ? std::string("invalid dictionary") : reader.error);
    return out;
}

std::unique_ptr<Converter> make_lexicon_converter(bool british, LexiconPtr gold, LexiconPtr silver, Hook* hook) {
    return std::make_unique<LexiconConverter>(british, std::move(gold), std::move(silver), hook);
}

// Rewrites IPA into the model's own letters: vowel glides and affricates tied with a zero-width
// joiner become one letter each, then the joiners left over are removed. Removing them first would
// leave the pairs unrecognised. British readings end there and keep their length marks; American
// ones lose them and have some vowels merged.
std::string ipa_to_kokoro(std::string_view text, bool british) {
    std::string s(text);
    const std::string zwj = "\u200D";
    const std::string long_o = british ? "Q" : "O";
    const std::pair<std::string, std::string> pairs[] = {
        {"e" + zwj + "ɪ", "A"}, {"a" + zwj + "ɪ", "I"}, {"a" + zwj + "ʊ", "W"},  {"ɔ" + zwj + "ɪ", "Y"},
        {"o" + zwj + "ʊ", long_o}, {"ə" + zwj + "ʊ", long_o}, {"t" + zwj + "ʃ", "ʧ"}, {"d" + zwj + "ʒ", "ʤ"},
    };
    for (const auto& [from, to] : pairs)
        replace_all(s, from, to);
    replace_all(s, zwj, "");
    if (british)
        return s;
    // The order matters: a longer pattern comes before the shorter one it contains. If "ɜː" were
    // replaced first, "ɜːɹ" would end up as "ɜɹɹ".
    const std::pair<std::string_view, std::string_view> american[] = {
        {"ɜːɹ", "ɜɹ"}, {"ɜː", "ɜɹ"}, {"ɑːɹ", "ɑɹ"}, {"ɔːɹ", "ɔɹ"}, {"iː", "i"},
        {"uː", "u"},   {"ɑː", "ɑ"},  {"ɔː", "ɔ"},   {"ɒ", "ɑ"},    {"ɐ", "ə"},
    };
    for (const auto& [from, to] : american)
        replace_all(s, from, to);
    replace_all(s, "ː", "");
    return s;
}

// The first part keeps its main stress and the later ones are lowered to secondary stress, so a
// compound has one main stress: "ˈɑ" and "ˈi" give "ˈɑˌi".
std::string join_stressed(const std::vector<std::string>& readings) {
    std::string out;
    for (std::size_t k = 0; k < readings.size(); ++k) {
        std::string r = readings[k];
        if (k > 0)
            replace_all(r, "ˈ", "ˌ");
        out += r;
    }
    return out;
}

std::optional<std::int64_t> id_of(char32_t c) {
    for (const Token& t : k_tokens)
        if (t.c == c)
            return t.id;
    return std::nullopt;
}

// Tries three sources in order of trust and returns the first that works: the inner converter, a
// compound of dictionary words, and the letter-to-sound guess. If all fail it returns nothing, and
// the calling converter puts k_unknown in place of the word.
std::optional<std::string> Oov::phonemize(std::string_view word) {
    std::size_t letters = 0;
    bool lowercase = false;
    for (std::size_t i = 0; i < word.size();) {
        auto cp = util::code_point_at(word, i);
        i += cp.length;
        const auto c = static_cast<UChar32>(cp.value);
        if (u_isalpha(c)) {
            ++letters;
            if (!u_isupper(c))
                lowercase = true;
        }
    }
    if (auto read = m_inner->read(word); read.ok()) {
        const std::string trimmed(util::trim(read.value()));
        std::size_t pieces = 0;
        for (std::size_t i = 0; i < trimmed.size();) {
            while (i < trimmed.size() && util::space_length_at(trimmed, i))
                i += util::space_length_at(trimmed, i);
            if (i >= trimmed.size())
                break;
            ++pieces;
            // Steps by single bytes, which is enough because white space is never found at a
            // continuation byte.
            while (i < trimmed.size() && !util::space_length_at(trimmed, i))
                ++i;
        }
        // Rejects a reading that looks spelled out: for a word of four or more letters that aren't
        // all capitals, the pieces must be fewer than half the letters. Four letters in one piece
        // pass (2 < 4), in two they don't (4 < 4 fails). NASA in four pieces passes, as capitals
        // may be spelled.
        if (!trimmed.empty() && trimmed.find(k_unknown) == std::string::npos &&
            (letters < 4 || !lowercase || 2 * pieces < letters))
            return ipa_to_kokoro(trimmed, m_british);
    }
    if (auto split = compound(word))
        return split;
    std::string guessed = lts::word(word, m_british);
    if (!guessed.empty())
        return guessed;
    return std::nullopt;
}

// Looks up the exact lower-case form. Unlike the converter's lookup, the first table holding the
// key decides: a gold entry without a reading ends the search and silver isn't asked.
std::optional<std::string> Oov::part(std::string_view letters) const {
    for (const Lexicon* table : {&m_inner->gold(), &m_inner->silver()}) {
        auto it = table->find(std::string(letters));
        if (it == table->end())
            continue;
        if (auto r = it->second.reading())
            return ipa_to_kokoro(*r, m_british);
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> Oov::compound(std::string_view word) const {
    const std::string w = lower(word);
    // Two parts of at least four letters need eight. As the letters must be ASCII too, a byte
    // position below is always a letter position.
    if (w.size() <= 7)
        return std::nullopt;
    for (char c : w)
        if (!util::is_ascii_letter(c))
            return std::nullopt;
    const std::string_view v(w);
    const std::size_t n = v.size();
    // The shortest first part that works wins. For basketball i runs from 4 to 6, and at 6 it
    // tries basket and ball.
    for (std::size_t i = 4; i + 4 <= n; ++i) {
        auto a = part(v.substr(0, i));
        if (!a)
            continue;
        if (auto b = part(v.substr(i)))
            return join_stressed({*a, *b});
    }
    // Reached when no split in two worked. Three parts of four letters need twelve, so for a
    // shorter word the loop doesn't run.
    for (std::size_t a = 4; a + 8 <= n; ++a) {
        auto first = part(v.substr(0, a));
        if (!first)
            continue;
        for (std::size_t b = a + 4; b + 4 <= n; ++b) {
            auto second = part(v.substr(a, b - a));
            if (!second)
                continue;
            if (auto third = part(v.substr(b)))
                return join_stressed({*first, *second, *third});
        }
    }
    return std::nullopt;
}

util::Result<Phonemiser> Phonemiser::load(const std::filesystem::path& pack, bool british,
                                          const ConverterFactory& make) {
    const std::string region = british ? "gb" : "us";
    LexiconPtr tables[2];
    const char* tiers[2] = {"gold", "silver"};
    // Both tables are required, gb_gold.json and gb_silver.json for British; if either can't be
    // read or parsed, the whole load fails.
    for (int k = 0; k < 2; ++k) {
        auto text = read_text(pack / fmt::format("{}_{}.json", region, tiers[k]));
        if (!text.ok())
            return util::err(fmt::format("Couldn't read Wemi's dictionary ({})", text.error()));
        auto table = parse_lexicon(text.value());
        if (!table.ok())
            return util::err(fmt::format("Wemi's dictionary is damaged ({})", table.error()));
        tables[k] = std::make_shared<const Lexicon>(std::move(table).value());
    }
    Phonemiser p;
    // The inner converter's own tables are the mode's pack tables, shared read-only, so the compound
    // split finds its parts in them.
    p.m_oov = std::make_unique<Oov>(make(british, tables[0], tables[1], nullptr), british);
    // The outer converter keeps a bare pointer to the Oov. That object lives on the heap behind
    // m_oov, so the pointer stays good when the Phonemiser is moved.
    p.m_outer = make(british, nullptr, nullptr, p.m_oov.get());
    p.m_outer->set_gold(tables[0]);
    p.m_outer->set_silver(tables[1]);
    return p;
}

std::string Phonemiser::phonemes(std::string_view text) const {
    auto read = m_outer->read(text);
    // A failure is logged and gives no phonemes, which the engine turns into an empty result
    // rather than an error.
    if (!read.ok()) {
        tlog::warn(k_target, "voice: g2p failed ({})", read.error());
        return {};
    }
    std::string s = read.value();
    // Both letters have ids of their own and would pass the filter below, so they must be replaced
    // before it.
    replace_all(s, "ɾ", "T");
    replace_all(s, "ʔ", "t");
    std::string kept;
    for (std::size_t i = 0; i < s.size();) {
        auto cp = util::code_point_at(s, i);
        i += cp.length;
        if (id_of(cp.value))
            util::append_utf8(kept, cp.value);
    }
    std::string out;
    std::size_t start = 0;
    // Joins the words with single spaces again. Dropping an unknown word between two others leaves
    // two spaces side by side, and the empty stretch between them is skipped here, as are spaces
    // at the ends.
    while (start <= kept.size()) {
        std::size_t stop = kept.find(' ', start);
        if (stop == std::string::npos)
            stop = kept.size();
        if (stop > start) {
            if (!out.empty())
                out += ' ';
            out.append(kept, start, stop - start);
        }
        start = stop + 1;
    }
    return out;
}

} // namespace voice::g2p
