// Letter-to-sound rules: a rough reading of an English word that no lexicon knows, written directly in
// the voice model's phoneme letters with one primary stress mark. Pure and never fails.
#pragma once

#include <string>
#include <string_view>

namespace voice::lts {

// The phonemes of one word in the American or British reading, or "" when the word holds no ASCII
// letter.
std::string word(std::string_view text, bool british);

} // namespace voice::lts
