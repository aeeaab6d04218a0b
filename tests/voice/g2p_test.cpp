/*
 * Tests the path from text to phonemes and model ids. A converter looks words up in a gold and a
 * silver table and passes unknown ones to a hook; Oov is such a hook, which tries its inner
 * converter, then a split into known words, then spelling rules. Phonemiser loads the tables from
 * a pack folder and cleans the final reading. Small tables and fake converters let the tests drive
 * these stages apart before the last two run them together.
 */
#include "voice/g2p.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

using namespace voice::g2p;

namespace {

// Builds entries with one plain reading and no tags. Entries whose reading depends on a tag are
// written out by hand in the tests.
LexiconPtr table(std::initializer_list<std::pair<const std::string, std::string>> rows) {
    auto t = std::make_shared<Lexicon>();
    for (const auto& [k, v] : rows)
        t->emplace(k, Entry{v, {}, false});
    return t;
}

// A converter whose readings are fixed per text, for driving the hook and the clean-up.
class FakeConverter final : public Converter {
  public:
    // The transparent comparison lets read() search with a string_view without building a string.
    std::map<std::string, util::Result<std::string>, std::less<>> answers;
    LexiconPtr g = std::make_shared<Lexicon>(), s = std::make_shared<Lexicon>();
    void set_gold(LexiconPtr t) override { g = std::move(t); }
    void set_silver(LexiconPtr t) override { s = std::move(t); }
    const Lexicon& gold() const override { return *g; }
    const Lexicon& silver() const override { return *s; }
    util::Result<std::string> read(std::string_view text) override {
        auto it = answers.find(text);
        // Texts without a fixed answer get the marker for an unknown word, which Oov has to
        // refuse.
        if (it == answers.end())
            return std::string("❓");
        return it->second;
    }
};

} // namespace

TEST(Phonemiser, IpaToKokoroMapsPairsAndAmericanVowels) {
    struct Case { std::string in; bool british; std::string out; };
    // U+200D joins the two halves of a diphthong or affricate. A known pair becomes one symbol,
    // which can depend on the accent, as with "O" and "Q"; in an unknown pair such as a and b just
    // the joiner goes. The American form also drops length marks or turns them into "ɹ".
    const Case cases[] = {
        {"e\u200Dɪ", false, "A"}, {"a\u200Dɪ", false, "I"}, {"a\u200Dʊ", false, "W"}, {"ɔ\u200Dɪ", false, "Y"},
        {"o\u200Dʊ", false, "O"}, {"o\u200Dʊ", true, "Q"}, {"ə\u200Dʊ", true, "Q"}, {"t\u200Dʃ", false, "ʧ"},
        {"d\u200Dʒ", true, "ʤ"}, {"a\u200Db", true, "ab"}, {"bɜːd", false, "bɜɹd"}, {"bɜːd", true, "bɜːd"},
        {"ɒn", false, "ɑn"}, {"ɒn", true, "ɒn"}, {"ɑːɹm", false, "ɑɹm"}, {"siː", false, "si"},
        {"uːɐ", false, "uə"}, {"kɔːt", false, "kɔt"}, {"aːb", false, "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ipa_to_kokoro(c.in, c.british), c.out);
    }
}

// The first primary stress stays and later ones become secondary, so a joined word keeps one main
// stress.
TEST(Phonemiser, JoinStressedMakesLaterStressesSecondary) {
    EXPECT_EQ(join_stressed({"ˈab", "ˈcd", "ˌef"}), "ˈabˌcdˌef");
    EXPECT_EQ(join_stressed({}), "");
}

TEST(Phonemiser, TokenIdsFollowTheModelTable) {
    EXPECT_EQ(id_of(U';'), 1);
    EXPECT_EQ(id_of(U' '), 16);
    EXPECT_EQ(id_of(U'ˈ'), 156);
    EXPECT_EQ(id_of(U'\u1D7B'), 177);
    EXPECT_EQ(id_of(U'g'), std::nullopt); // the model's g is ɡ
    EXPECT_EQ(id_of(U'\u2753'), std::nullopt);
}

TEST(Phonemiser, HookAcceptsReadingsBySpellingRulesThenSplitsThenGuesses) {
    struct Case { std::string word; std::string inner; std::string expected; };
    // A lower-case word of four letters read as four pieces counts as spelled out and is refused.
    // "sunlight" is not split because "sun" has three letters; a split would have put a secondary
    // stress on "light", which the expected reading lacks.
    const Case cases[] = {
        {"NASA", "ˈɛn ˈA ˈɛs ˈA", "ˈɛn ˈA ˈɛs ˈA"},      // capitals keep a spelled reading
        {"cat", "k a t", "k a t"},                          // three letters keep anything
        {"wxyz", "dˈʌbəlju ˈɛks wˈI zˈi", "wksˈɪz"},         // spelled lower-case word refused: rules
        {"qrst", "kˈɜɹst", "kˈɜɹst"},                       // one piece for four letters is fine
        {"dog", "❓", "dˈɑɡ"},                                // the marker is refused
        {"moonlight", "❓", "mˈunlˌIt"},                     // two-part split
        {"moonmoonlight", "❓", "mˈunmˌunlˌIt"},             // three-part split
        {"sunlight", "❓", "sˈʌnlIt"},                        // parts are four letters or more
        {"o\u200Dʊk", "o\u200Dʊk", "Ok"},                   // accepted readings are mapped
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        auto inner = std::make_unique<FakeConverter>();
        // Answers and tables must be set before the move, since Oov then owns the converter.
        inner->answers.emplace(c.word, c.inner);
        inner->g = table({{"sunm", "sˈʌnm"}, {"sun", "sˈʌn"}, {"light", "lˈIt"}, {"moon", "mˈun"}});
        Oov oov(std::move(inner), false);
        auto got = oov.phonemize(c.word);
        EXPECT_EQ(got.value_or(""), c.expected);
    }
}

TEST(Phonemiser, CompoundSplitPrefersTheShorterFirstPartAndNeedsEightAsciiLetters) {
    auto inner = std::make_unique<FakeConverter>();
    inner->g = table({{"back", "bˈæk"}, {"ward", "wˈɔɹd"}, {"backw", "X"}, {"ards", "Y"}});
    auto tagged = std::make_shared<Lexicon>(*inner->g);
    (*tagged)["null"] = Entry{std::nullopt, {{"DEFAULT", std::nullopt}}, true};
    (*tagged)["noun"] = Entry{std::nullopt, {{"NN", "nˈWn"}}, true};
    (*tagged)["room"] = Entry{std::nullopt, {{"DEFAULT", "ɹˈum"}}, true};
    inner->g = tagged;
    inner->s = table({{"wards", "wˈɔɹdz"}});
    Oov oov(std::move(inner), false);
    // Both back + wards and backw + ards are in the tables, and the shorter first part wins.
    // "wards" is found in silver because gold lacks it.
    EXPECT_EQ(oov.compound("backwards").value_or(""), "bˈækwˌɔɹdz");
    EXPECT_EQ(oov.compound("backward").value_or(""), "bˈækwˌɔɹd"); // 8 letters: only 4 + 4
    EXPECT_EQ(oov.compound("BACKROOM").value_or(""), "bˈækɹˌum");
    // A part needs a usable default reading: "null" has an empty one and "noun" has just an NN
    // reading, so neither can be split off. The last two fail on length, with 7 letters, and on
    // the apostrophe.
    EXPECT_EQ(oov.compound("nullnull"), std::nullopt);
    EXPECT_EQ(oov.compound("nounback"), std::nullopt);
    EXPECT_EQ(oov.compound("backroo"), std::nullopt);
    EXPECT_EQ(oov.compound("back'room"), std::nullopt);
}

TEST(Phonemiser, LexiconConverterKeepsItsContract) {
    auto gold = std::make_shared<Lexicon>(*table({{"hello", "həlˈO"}, {"Paris", "pˈæɹɪs"}, {"one", "wˈʌn"},
                                                 {"two", "tˈu"}, {"three", "θɹˈi"}, {"zero", "zˈɪɹO"}}));
    (*gold)["read"] = Entry{std::nullopt, {{"DEFAULT", "ɹˈid"}, {"VBD", "ɹˈɛd"}}, true};
    auto silver = table({{"world", "wˈɜɹld"}, {"hello", "SILVER"}});
    auto plain = make_lexicon_converter(false, gold, silver, nullptr);
    struct Case { std::string text; std::string expected; };
    // Gold wins over silver, so "SILVER" does not appear. Without a hook, unknown capitals are
    // spelled out, other unknown words give the marker, and 3000000 is read digit by digit.
    const Case cases[] = {
        {"Hello, world!", "həlˈO, wˈɜɹld!"},
        {"HELLO paris", "həlˈO pˈæɹɪs"},
        {"read", "ɹˈid"},
        {"zork", "❓"},
        {"IBM", "ˈI bˈi ˈɛm"},
        {"2", "tˈu"},
        {"3000000", "θɹˈi zˈɪɹO zˈɪɹO zˈɪɹO zˈɪɹO zˈɪɹO zˈɪɹO"},
        {"😀 (one)", "(wˈʌn)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(plain->read(c.text).value(), c.expected);
    }

    struct Counting final : Hook {
        std::vector<std::string> asked;
        std::optional<std::string> phonemize(std::string_view w) override {
            asked.emplace_back(w);
            return w == "zork" ? std::optional<std::string>("zˈɔɹk") : std::nullopt;
        }
    } hook;
    // The converter is given a plain pointer to the hook, which is declared first and so outlives
    // it.
    auto hooked = make_lexicon_converter(false, nullptr, nullptr, &hook);
    hooked->set_gold(gold);
    hooked->set_silver(silver);
    // With a hook present, IBM is offered to it instead of being spelled out, and its refusal
    // gives the marker. "hello" is in gold, so the hook is not asked.
    EXPECT_EQ(hooked->read("hello zork IBM").value(), "həlˈO zˈɔɹk ❓");
    EXPECT_EQ(hook.asked, (std::vector<std::string>{"zork", "IBM"}));
}

TEST(Phonemiser, LoadsThePackTablesAndCleansTheReading) {
    TempDir dir;
    dir.write("us_gold.json", R"({"hello": "həlˈO", "water": "wˈɔɾɚ", "button": "bˈʌʔn̩",
                                          "moon": "mˈun", "light": "lˈIt"})");
    // An entry may be an object of tagged readings, and a null among them does not make the table
    // damaged.
    dir.write("us_silver.json", R"({"world": {"DEFAULT": "wˈɜɹld", "NN": null}})");
    auto p = Phonemiser::load(dir.path(), false);
    ASSERT_TRUE(p.ok()) << p.error();
    struct Case { std::string text; std::string expected; };
    // Cleaning trims and collapses spaces, rewrites the flap in "water" and the glottal stop in
    // "button", and removes markers, so emoji leave an empty string. "cat" is in neither table and
    // comes from the rules, with its full stop kept.
    const Case cases[] = {
        {"  hello   world  ", "həlˈO wˈɜɹld"},
        {"water button", "wˈɔTɚ bˈʌtn"},
        {"moonlight", "mˈunlˌIt"},
        {"😀😀", ""},
        {"cat.", "kˈæt."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(p.value().phonemes(c.text), c.expected);
    }
}

TEST(Phonemiser, LoadErrorsNameTheDictionary) {
    TempDir dir;
    auto missing = Phonemiser::load(dir.path(), true);
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().starts_with("Couldn't read Wemi's dictionary (")) << missing.error();
    // Valid JSON with a number where a reading belongs counts as damage, just like the text below
    // that does not parse.
    dir.write("gb_gold.json", R"({"a": 1})");
    dir.write("gb_silver.json", "{}");
    auto damaged = Phonemiser::load(dir.path(), true);
    ASSERT_FALSE(damaged.ok());
    EXPECT_TRUE(damaged.error().starts_with("Wemi's dictionary is damaged (")) << damaged.error();
    dir.write("gb_gold.json", "[");
    EXPECT_TRUE(Phonemiser::load(dir.path(), true).error().starts_with("Wemi's dictionary is damaged ("));
}
