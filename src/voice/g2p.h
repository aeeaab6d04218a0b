// The phonemiser: normalised English text to the voice model's phoneme letters. A lexicon converter
// (American or British) reads the text with the voice pack's gold and silver tables; words it does not
// know go to an unknown-word hook that tries a plain converter, a compound split over the tables and
// the letter-to-sound rules. The result holds only characters of the model's token table.
#pragma once

#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace voice::g2p {

// One lexicon value: a phoneme string, or a map from part-of-speech tag to a phoneme string or null.
struct Entry {
    std::optional<std::string> plain;
    std::map<std::string, std::optional<std::string>, std::less<>> tags;
    bool tagged = false;

    // The reading without a tagger: the string, or the "DEFAULT" tag's string when it has one.
    std::optional<std::string_view> reading() const;
};
using Lexicon = std::unordered_map<std::string, Entry>;
using LexiconPtr = std::shared_ptr<const Lexicon>;

// A whole lexicon file; the error is the JSON reader's description.
util::Result<Lexicon> parse_lexicon(std::string_view json);

// The converter's hook for a word it does not know: its phonemes, or nothing (the word is unreadable).
class Hook {
  public:
    virtual ~Hook() = default;
    virtual std::optional<std::string> phonemize(std::string_view word) = 0;
};

// The grapheme-to-phoneme converter the phonemiser drives.
class Converter {
  public:
    virtual ~Converter() = default;
    virtual void set_gold(LexiconPtr table) = 0;
    virtual void set_silver(LexiconPtr table) = 0;
    virtual const Lexicon& gold() const = 0;
    virtual const Lexicon& silver() const = 0;
    // The phoneme string of a text, or a description of why it could not be read.
    virtual util::Result<std::string> read(std::string_view text) = 0;
};

// Makes a converter of one mode over its built-in tables, with or without a hook (not owned).
using ConverterFactory =
    std::function<std::unique_ptr<Converter>(bool british, LexiconPtr gold, LexiconPtr silver, Hook* hook)>;

// The program's own converter: token-table punctuation kept; each word looked up in gold then silver
// (exact, lower-case, capitalised); numbers read in words, digit by digit from a million up; other
// words to the hook, or without one spelled when in capitals and "❓" otherwise.
std::unique_ptr<Converter> make_lexicon_converter(bool british, LexiconPtr gold, LexiconPtr silver, Hook* hook);

// Maps dictionary IPA to the model's letters (diphthongs, affricates; American vowels in American).
std::string ipa_to_kokoro(std::string_view text, bool british);
// Joins compound readings, turning every later part's primary stress into secondary stress.
std::string join_stressed(const std::vector<std::string>& readings);
// The model's token id of one character.
std::optional<std::int64_t> id_of(char32_t c);

// The unknown-word hook: an inner converter without a hook, the compound split over its tables, then
// the letter-to-sound rules.
class Oov final : public Hook {
  public:
    Oov(std::unique_ptr<Converter> inner, bool british) : m_inner(std::move(inner)), m_british(british) {}
    std::optional<std::string> phonemize(std::string_view word) override;
    std::optional<std::string> compound(std::string_view word) const;

  private:
    std::optional<std::string> part(std::string_view letters) const;
    std::unique_ptr<Converter> m_inner;
    bool m_british;
};

class Phonemiser {
  public:
    // Reads the mode's two lexicon files from the pack folder.
    static util::Result<Phonemiser> load(const std::filesystem::path& pack, bool british,
                                         const ConverterFactory& make = make_lexicon_converter);
    // Never fails: a converter failure is logged and gives "".
    std::string phonemes(std::string_view text) const;

  private:
    Phonemiser() = default;
    std::unique_ptr<Oov> m_oov; // outlives the outer converter that points at it
    std::unique_ptr<Converter> m_outer;
};

} // namespace voice::g2p
