/*
 * Lays caption text out as a few measured lines in a bubble, with the bubble's size and fade.
 * Words fill a line until the caller's measure finds the next one too wide; then the line count is
 * cut to the tone's limit, with an ellipsis where text was lost. The size is worked out last, from
 * the lines as finally shortened. Long words are cut only at UTF-8 character starts, so no
 * multi-byte sequence is split.
 */
#include "point/caption.h"

#include <algorithm>
#include <cmath>

namespace point::caption {

namespace {

const std::string k_ellipsis = "\u2026";

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && space(text[i]))
            ++i;
        std::size_t j = i;
        while (j < text.size() && !space(text[j]))
            ++j;
        if (j > i)
            out.emplace_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

// Byte offsets of each character start (UTF-8), with the end appended.
std::vector<std::size_t> char_starts(std::string_view s) {
    std::vector<std::size_t> out;
    // Bytes of the form 10xxxxxx continue a character and are skipped, so "aé" gives 0, 1, 3.
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            out.push_back(i);
    out.push_back(s.size());
    return out;
}

std::string join(const std::vector<std::string>& w, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from)
            out += ' ';
        out += w[i];
    }
    return out;
}

// Drops trailing white space and ",", "-", ":", ";" and the en dash.
std::string trim_tail(std::string s) {
    for (;;) {
        if (!s.empty() && (space(s.back()) || s.back() == ',' || s.back() == '-' || s.back() == ':' || s.back() == ';')) {
            s.pop_back();
            continue;
        }
        // The en dash takes three bytes in UTF-8, so it is compared as a string. Looping after
        // each removal clears mixed tails such as a comma, a space and a dash.
        if (s.size() >= 3 && s.compare(s.size() - 3, 3, "\u2013") == 0) {
            s.resize(s.size() - 3);
            continue;
        }
        return s;
    }
}

} // namespace

Tone tone_of(std::string_view name) {
    if (name == "heard")
        return Heard;
    if (name == "status")
        return Status;
    return Plain;
}

std::string collapse(std::string_view text) { return join(words_of(text), 0, words_of(text).size()); }

double Caption::alpha(double now) const {
    // The fade is linear and clamped at both ends: a time before started gives alpha_from, and one
    // past k_fade_ms stays at alpha_to.
    double u = std::min((now - started) / k_fade_ms, 1.0);
    return alpha_from + (alpha_to - alpha_from) * std::max(u, 0.0);
}

Caption make_caption(const std::string& text, Tone tone, double start_opacity, double now, const Measure& measure) {
    auto fits = [&](const std::string& s) { return measure(s, tone).w <= k_max_line; };
    std::vector<std::string> lines;
    std::string current;
    auto words = words_of(text);
    // The index moves on only when a word is fully placed. A word that does not fit first closes
    // the current line, then is tried again on an empty one.
    for (std::size_t i = 0; i < words.size();) {
        std::string word = words[i];
        std::string candidate = current.empty() ? word : current + " " + word;
        if (fits(candidate)) {
            current = std::move(candidate);
            ++i;
            continue;
        }
        if (!current.empty()) {
            lines.push_back(std::move(current));
            current.clear();
            continue;
        }
        // One word wider than a line: cut it at the last character that still fits.
        auto starts = char_starts(word);
        // At least one character is taken even when it is too wide by itself; without that the
        // loop would never end.
        std::size_t n = 1;
        while (n + 1 < starts.size() && fits(word.substr(0, starts[n + 1])))
            ++n;
        lines.push_back(word.substr(0, starts[n]));
        // What is left takes the word's place in the list, so the words after it can still share
        // its line.
        std::string rest = word.substr(starts[n]);
        if (rest.empty())
            ++i;
        else
            words[i] = rest;
    }
    if (!current.empty())
        lines.push_back(std::move(current));

    std::size_t allowed = tone == Status ? 1 : 4;
    if (lines.size() > allowed) {
        // Heard text keeps its last lines and marks the cut at the front; the other tones keep
        // their first lines and mark it at the end.
        if (tone == Heard) {
            lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(allowed));
            auto w = words_of(lines.front());
            std::string chosen;
            bool found = false;
            // Drops words from the front while at least two remain: "a b c" is tried whole, then
            // as "b c", each behind the ellipsis. If neither fits, the last word is shortened
            // below.
            for (std::size_t i = 0; w.size() >= 2 && i + 2 <= w.size() && !found; ++i) {
                std::string c = k_ellipsis + join(w, i, w.size());
                if (fits(c)) {
                    chosen = c;
                    found = true;
                }
            }
            if (!found) {
                std::string rest = w.empty() ? std::string() : w.back();
                // Removes one character at a time from the front, and settles for the ellipsis
                // alone when nothing else fits.
                for (;;) {
                    std::string c = k_ellipsis + rest;
                    if (fits(c) || rest.empty()) {
                        chosen = c;
                        break;
                    }
                    rest = rest.substr(char_starts(rest)[1]);
                }
            }
            lines.front() = chosen;
        } else {
            lines.resize(allowed);
            auto w = words_of(lines.back());
            std::string chosen;
            bool found = false;
            // Drops words from the end and trims loose punctuation before the ellipsis, so "one
            // two, three" can become "one two…" without the comma.
            for (std::size_t k = w.size(); k >= 2 && !found; --k) {
                std::string c = trim_tail(join(w, 0, k)) + k_ellipsis;
                if (fits(c)) {
                    chosen = c;
                    found = true;
                }
            }
            if (!found) {
                std::string first = w.empty() ? std::string() : w.front();
                for (;;) {
                    std::string c = first + k_ellipsis;
                    if (fits(c) || first.empty()) {
                        chosen = c;
                        break;
                    }
                    auto starts = char_starts(first);
                    // The last offset is the string's length, so the one before it is where the
                    // final character begins; resizing to it removes that character whole.
                    first.resize(starts[starts.size() - 2]);
                }
            }
            lines.back() = chosen;
        }
    }

    Caption c;
    c.text = text;
    c.tone = tone;
    c.alpha_from = start_opacity;
    c.alpha_to = 1;
    c.started = now;
    c.line_height = tone == Status ? 18 : 20;
    // A fixed sample is measured instead of the caption's own text, so the offset does not shift
    // with the letters shown.
    c.baseline_offset = (c.line_height - measure("Ag", tone).h) * 0.5;
    double widest = 0;
    for (const auto& l : lines)
        widest = std::max(widest, measure(l, tone).w);
    // A widest line of 100.3 gives 125, and no bubble is wider than 300. Without lines the width
    // is 24.
    c.bubble_width = lines.empty() ? 24 : std::min(std::ceil(widest + 24), 300.0);
    // Two lines of 20 give a height of 58; a one-line status gives 36.
    c.bubble_height = c.line_height * static_cast<double>(lines.size()) + 18;
    c.lines = std::move(lines);
    return c;
}

} // namespace point::caption
