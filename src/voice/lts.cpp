/*
 * Turns a spelled word into phoneme letters by fixed spelling rules, with at most one stress mark.
 * The word is first cut down to the letters a to z, then scanned left to right into sound units,
 * trying letter groups, then pairs, then single letters. Only when the whole list of units exists
 * is the stressed vowel chosen, because the suffix rule counts vowels from the end. Writing out
 * then weakens some of the unstressed vowels. The result depends only on the text and the British
 * or American flag; nothing is kept between calls.
 */
#include "voice/lts.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <vector>

namespace voice::lts {

namespace {

struct Unit {
    std::string text;
    bool vowel = false;
    // Set for a vowel that keeps its sound when unstressed; a short one may be weakened to "ə" on
    // output.
    bool long_ = false;
};

Unit consonant(std::string_view t) { return {std::string(t), false, false}; }
Unit short_vowel(std::string_view t) { return {std::string(t), true, false}; }
Unit long_vowel(std::string_view t) { return {std::string(t), true, true}; }
// An r-coloured vowel: the length mark in British, the r in American.
std::string r_coloured(std::string_view v, bool british) {
    return std::string(v) + (british ? "ː" : "ɹ");
}

// "y" is not counted here, and neither is the '\0' that a look past the word's end yields.
bool is_vowel_letter(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }

struct Group {
    std::string_view letters;
    std::array<std::string_view, 3> units; // empty entries end the list
    bool first_vowel_short;                // "ə" rows; every other vowel of the table is long
    bool exact_end;                        // "que": only as the word's last three letters
};

// Four-letter groups come first, so they win over the three-letter ones.
constexpr std::array<Group, 12> k_groups = {{
    {"tion", {"ʃ", "ə", "n"}, true, false},
    {"sion", {"ʒ", "ə", "n"}, true, false},
    {"cian", {"ʃ", "ə", "n"}, true, false},
    {"ture", {"ʧ", "ə", "ɹ"}, true, false},
    {"eigh", {"A", "", ""}, false, false},
    {"augh", {"ɔ", "", ""}, false, false},
    {"ough", {"ɔ", "", ""}, false, false},
    {"igh", {"I", "", ""}, false, false},
    {"tch", {"ʧ", "", ""}, false, false},
    {"sch", {"s", "k", ""}, false, false},
    {"chr", {"k", "ɹ", ""}, false, false},
    {"que", {"k", "", ""}, false, true},
}};

// Has to cover each vowel used in k_groups: a symbol left out would be stored as a consonant and
// could never take the stress.
bool is_vowel_symbol(std::string_view t) {
    return t == "ə" || t == "A" || t == "ɔ" || t == "I";
}

// Expects lower-case a to z only. Each pass of the loop takes the longest rule that fits at i and
// moves i past the letters it used.
std::vector<Unit> to_units(const std::string& L, bool british) {
    const std::size_t n = L.size();
    const std::string short_a = british ? "a" : "æ";
    const std::string short_o = british ? "ɒ" : "ɑ";
    const std::string long_o = british ? "Q" : "O";
    std::vector<Unit> out;
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return k < n ? L[k] : '\0'; };
    auto soft = [&](std::size_t k) {
        const char c = at(k + 1);
        return c == 'e' || c == 'i' || c == 'y';
    };
    while (i < n) {
        const std::size_t left = n - i;
        // A final "e" is silent in words of three or more letters. It still reaches its rule when
        // an earlier step consumes it, as "ee" does in "tree".
        if (L[i] == 'e' && i == n - 1 && n >= 3)
            break;

        bool matched = false;
        for (const Group& g : k_groups) {
            const std::size_t len = g.letters.size();
            // An exact_end group needs to be all that is left: "unique" ends in "k", while "queen"
            // falls through to the "qu" pair and starts "kw".
            if (g.exact_end ? left != len : left < len)
                continue;
            if (L.compare(i, len, g.letters) != 0)
                continue;
            for (std::string_view u : g.units) {
                if (u.empty())
                    break;
                if (!is_vowel_symbol(u))
                    out.push_back(consonant(u));
                else if (g.first_vowel_short)
                    out.push_back(short_vowel(u));
                else
                    out.push_back(long_vowel(u));
            }
            i += len;
            matched = true;
            break;
        }
        if (matched)
            continue;

        if (left >= 2) {
            const std::string pair = L.substr(i, 2);
            const bool start = i == 0;
            const char after = at(i + 2);
            // A vowel plus "r" merges only when no vowel letter follows. "car" takes the "ar"
            // pair, but in "care" the "a" and "r" are read singly, so the "a" can be lengthened by
            // the final "e".
            const bool r_ok = after == '\0' || !is_vowel_letter(after);
            std::vector<Unit> units;
            bool applies = true;
            // An empty unit list with applies still true, as for "gh", consumes both letters
            // silently. Clearing applies instead leaves i alone and hands the first letter to the
            // single-letter rules.
            if (pair == "ph") units = {consonant("f")};
            else if (pair == "sh") units = {consonant("ʃ")};
            else if (pair == "th") units = {consonant("θ")};
            else if (pair == "wh") units = {consonant("w")};
            else if (pair == "ck") units = {consonant("k")};
            else if (pair == "ng") units = {consonant("ŋ")};
            else if (pair == "qu") units = {consonant("k"), consonant("w")};
            else if (pair == "gh") units = {};
            else if (pair == "ch")
                units = {consonant(i == 0 && n >= 3 && (L[2] == 'r' || L[2] == 'l') ? "k" : "ʧ")};
            else if (pair == "kn" || pair == "pn") { applies = start; units = {consonant("n")}; }
            else if (pair == "wr") { applies = start; units = {consonant("ɹ")}; }
            else if (pair == "ps") { applies = start; units = {consonant("s")}; }
            else if (pair == "ee" || pair == "ea" || pair == "ie") units = {long_vowel("i")};
            else if (pair == "ei" || pair == "ai" || pair == "ay") units = {long_vowel("A")};
            else if (pair == "oa") units = {long_vowel(long_o)};
            else if (pair == "oo") units = {long_vowel("u")};
            else if (pair == "ou") units = {long_vowel("W")};
            else if (pair == "ow") units = {long_vowel(left == 2 ? long_o : "W")};
            else if (pair == "oi" || pair == "oy") units = {long_vowel("Y")};
            else if (pair == "au" || pair == "aw") units = {long_vowel("ɔ")};
            else if (pair == "ue") units = {long_vowel("u")};
            else if (pair == "ew" || pair == "eu") units = {consonant("j"), long_vowel("u")};
            else if (pair == "ar") { applies = r_ok; units = {long_vowel(r_coloured("ɑ", british))}; }
            else if (pair == "or") { applies = r_ok; units = {long_vowel(r_coloured("ɔ", british))}; }
            else if (pair == "er" || pair == "ir" || pair == "ur") {
                applies = r_ok;
                // Stored as short, yet not weakened when unstressed: the output loop in word()
                // recognises the leading "ɜ".
                units = {short_vowel(r_coloured("ɜ", british))};
            } else
                applies = false;
            if (applies) {
                for (auto& u : units)
                    out.push_back(std::move(u));
                i += 2;
                continue;
            }
        }

        const char c = L[i];
        // A doubled consonant sounds once, so the second "t" of "letter" is skipped. The check
        // looks at the previous letter even if a pair consumed it: in "carry" the "ar" pair takes
        // the first "r" and the second is dropped here.
        if (i > 0 && c == L[i - 1] && !is_vowel_letter(c)) {
            ++i;
            continue;
        }
        // Vowel, one consonant, final "e" gives the long vowel: in "make" n is 4 and the "a" sits
        // at i = 1 = n - 3. Three-letter words are left out by n > 3.
        const bool lengthened = is_vowel_letter(c) && n > 3 && i == n - 3 && !is_vowel_letter(L[n - 2]) &&
                                L[n - 1] == 'e';
        switch (c) {
        case 'a': out.push_back(lengthened ? long_vowel("A") : short_vowel(short_a)); break;
        case 'e': out.push_back(lengthened ? long_vowel("i") : short_vowel("ɛ")); break;
        case 'i': out.push_back(lengthened ? long_vowel("I") : short_vowel("ɪ")); break;
        case 'o': out.push_back(lengthened ? long_vowel(long_o) : short_vowel(short_o)); break;
        case 'u': out.push_back(lengthened ? long_vowel("u") : short_vowel("ʌ")); break;
        case 'y':
            if (i == 0) out.push_back(consonant("j"));
            else if (i == n - 1) out.push_back(long_vowel("i"));
            else out.push_back(short_vowel("ɪ"));
            break;
        // Looks at the letters, not the units, so a silent final "e" still softens: "face" ends in
        // "s".
        case 'c': out.push_back(consonant(soft(i) ? "s" : "k")); break;
        // A word-initial "g" stays hard whatever follows, as in "get"; "page" has the soft one.
        case 'g': out.push_back(consonant(soft(i) && i != 0 ? "ʤ" : "ɡ")); break;
        case 'j': out.push_back(consonant("ʤ")); break;
        case 'q': out.push_back(consonant("k")); break;
        case 'r': out.push_back(consonant("ɹ")); break;
        case 'x': out.push_back(consonant("k")); out.push_back(consonant("s")); break;
        case 's':
            // Voiced only between two vowel letters, as in "rose"; at either end of the word it
            // stays "s".
            out.push_back(consonant(i > 0 && i + 1 < n && is_vowel_letter(L[i - 1]) && is_vowel_letter(L[i + 1])
                                        ? "z" : "s"));
            break;
        // The letters that get here (b, d, f, h, k, l, m, n, p, t, v, w, z) serve as their own
        // phoneme letters.
        default: out.push_back(consonant(std::string(1, c))); break;
        }
        ++i;
    }
    return out;
}

// No entry is the ending of another, so the order does not matter now; a longer suffix that ends
// in an existing one would have to precede it. The array size must equal the number of entries,
// since a leftover empty entry would match every word.
constexpr std::array<std::string_view, 15> k_suffixes = {
    "ity", "ical", "ically", "ic", "ics", "ion", "ions", "ian", "ial", "ious", "ify", "itis", "ology", "ometry",
    "ography",
};

// How many vowel units from the end, past the suffix's own, carry the stress.
int suffix_vowels(std::string_view suffix) {
    // "io" or "ia" counts as one vowel: "nation" has the units "æ" and "ə", so the index is 2 - 1
    // - 1 = 0 and the "æ" is stressed.
    if (suffix.size() >= 3 && suffix[0] == 'i' && is_vowel_letter(suffix[1]))
        return 1;
    int s = 0;
    for (char c : suffix)
        if (is_vowel_letter(c) || c == 'y')
            ++s;
    return s < 1 ? 1 : s;
}

} // namespace

std::string word(std::string_view text, bool british) {
    std::string lowered;
    // The root locale keeps the result independent of the machine's settings; Turkish rules would
    // turn "I" into a dotless letter that the a to z filter drops.
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(lowered);
    std::string L;
    for (char c : lowered)
        if (c >= 'a' && c <= 'z')
            L.push_back(c);
    if (L.empty())
        return {};

    const std::vector<Unit> units = to_units(L, british);
    std::vector<std::size_t> vowels;
    for (std::size_t k = 0; k < units.size(); ++k)
        if (units[k].vowel)
            vowels.push_back(k);

    std::string out;
    // With no vowel there is nothing to stress: "hmm" gives "hm".
    if (vowels.empty()) {
        for (const Unit& u : units)
            out += u.text;
        return out;
    }
    std::size_t stressed = vowels.front();
    if (vowels.size() >= 2) {
        for (std::string_view suffix : k_suffixes) {
            if (L.size() >= suffix.size() && L.compare(L.size() - suffix.size(), suffix.size(), suffix) == 0) {
                // Stress falls on the vowel just before the suffix. "activity" has four vowel
                // units and "ity" owns two, so 4 - 2 - 1 = 1 picks the second. "city" gives 2 - 2
                // - 1 = -1, which is why the sum is signed and clamped to the first vowel.
                const long index = static_cast<long>(vowels.size()) - suffix_vowels(suffix) - 1;
                stressed = vowels[index < 0 ? 0 : static_cast<std::size_t>(index)];
                break;
            }
        }
    }
    for (std::size_t k = 0; k < units.size(); ++k) {
        const Unit& u = units[k];
        if (!u.vowel) {
            out += u.text;
        } else if (k == stressed) {
            // The mark goes directly before the vowel, not before the consonants that open the
            // syllable.
            out += "ˈ";
            out += u.text;
        } else if (u.long_ || u.text == "ɪ" || u.text.starts_with("ɜ")) {
            out += u.text;
        } else {
            // Other short vowels weaken: American "banana" becomes "bˈænənə".
            out += "ə";
        }
    }
    return out;
}

} // namespace voice::lts
