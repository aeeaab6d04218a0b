/*
 * Turns chord texts and the stored JSON action list into one canonical form, and from there into
 * engine bindings. Stored chords and finished recordings are both written in the same fixed key
 * order, so two spellings of a chord become equal strings and can be compared as text. Reading the
 * list repairs rather than rejects: an unusable entry is dropped, an unusable chord is blanked,
 * and the ask action is moved to the front, which the lookup of its keys relies on. Only the
 * recorder keeps state, gathered from one sample to the next.
 */
#include "point/actions.h"

#include "util/text.h"

#include <algorithm>
#include <array>

namespace point::actions {

namespace {

// Indexed by the numeric value of Key, so the order must match the enum; a swap here would make
// keys_spec write the wrong word.
constexpr std::array<const char*, 8> k_words = {"fn", "ctrl", "opt", "shift", "cmd", "middle", "back", "forward"};

// Expects a trimmed, lower-case word, as parse_keys passes it. Several spellings share a key, such
// as "alt" and "option" for Opt.
std::optional<Key> key_of(const std::string& word) {
    struct Name {
        const char* word;
        Key key;
    };
    static constexpr Name names[] = {
        {"fn", Key::Fn},         {"globe", Key::Fn},       {"ctrl", Key::Ctrl},     {"control", Key::Ctrl},
        {"opt", Key::Opt},       {"alt", Key::Opt},        {"option", Key::Opt},    {"shift", Key::Shift},
        {"cmd", Key::Cmd},       {"command", Key::Cmd},    {"middle", Key::Middle}, {"mouse3", Key::Middle},
        {"back", Key::Back},     {"mouse4", Key::Back},    {"forward", Key::Forward}, {"mouse5", Key::Forward},
    };
    for (const auto& n : names)
        if (word == n.word)
            return n.key;
    return std::nullopt;
}

bool is_button(Key k) { return k == Key::Middle || k == Key::Back || k == Key::Forward; }

bool has(const std::vector<Key>& keys, Key k) { return std::find(keys.begin(), keys.end(), k) != keys.end(); }

// The canonical text of a text that parses, or absent.
std::optional<std::string> canonical(std::string_view text) {
    auto keys = parse_keys(text);
    if (!keys)
        return std::nullopt;
    return keys_spec(*keys);
}

} // namespace

std::optional<std::vector<Key>> parse_keys(std::string_view text) {
    // One flag per Key value, so repeats collapse and the typed order is lost: "Cmd+alt+cmd" comes
    // out as Opt, Cmd.
    std::array<bool, 8> seen{};
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('+', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string word(util::trim(text.substr(start, end - start)));
        for (char& c : word)
            c = util::ascii_lower(c);
        // Blank pieces are skipped, so "ctrl++opt" reads as "ctrl+opt", and a lone "+" gives an
        // empty list rather than a failure.
        if (!word.empty()) {
            auto k = key_of(word);
            if (!k)
                return std::nullopt;
            seen[static_cast<std::size_t>(*k)] = true;
        }
        start = end + 1;
    }
    std::vector<Key> out;
    for (std::size_t i = 0; i < seen.size(); ++i)
        if (seen[i])
            out.push_back(static_cast<Key>(i));
    return out;
}

std::string keys_spec(const std::vector<Key>& keys) {
    std::string out;
    for (std::size_t i = 0; i < k_words.size(); ++i) {
        if (!has(keys, static_cast<Key>(i)))
            continue;
        if (!out.empty())
            out += '+';
        out += k_words[i];
    }
    return out;
}

std::optional<std::string> keys_problem(std::string_view text, const std::vector<std::string>& others) {
    // Blank text means the action has no chord, which is allowed. A lone "+" is not blank and is
    // refused below because it names no key.
    if (util::trim(text).empty())
        return std::nullopt;
    auto keys = parse_keys(text);
    if (!keys || keys->empty())
        return "not keys";
    auto buttons = std::count_if(keys->begin(), keys->end(), is_button);
    if (buttons >= 2)
        return "more than one mouse button";
    auto mods = std::count_if(keys->begin(), keys->end(),
                              [](Key k) { return k == Key::Ctrl || k == Key::Opt || k == Key::Shift || k == Key::Cmd; });
    // Fn or a single mouse button is enough by itself, while the other modifiers need a second
    // one: "shift" fails, "fn" and "shift+cmd" pass.
    if (buttons == 0 && !has(*keys, Key::Fn) && mods < 2)
        return "fewer than two keys";
    // Comparing canonical texts catches different spellings: "alt+cmd" clashes with "command+opt",
    // since both become "opt+cmd". Blank or unreadable entries in others never clash.
    std::string mine = keys_spec(*keys);
    for (const auto& other : others) {
        if (util::trim(other).empty())
            continue;
        auto theirs = parse_keys(other);
        if (theirs && !theirs->empty() && keys_spec(*theirs) == mine)
            return "already used";
    }
    return std::nullopt;
}

std::string clip(const nlohmann::json& value, std::size_t n) {
    if (!value.is_string())
        return {};
    const auto& s = value.get_ref<const std::string&>();
    // White space is collapsed before the cut, so long runs of it do not use up the n characters.
    std::string joined;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t sp = util::space_length_at(s, i);
        if (sp > 0) {
            i += sp;
            continue;
        }
        std::size_t j = i;
        while (j < s.size() && util::space_length_at(s, j) == 0)
            j += util::code_point_at(s, j).length;
        if (!joined.empty())
            joined += ' ';
        joined.append(s, i, j - i);
        i = j;
    }
    return std::string(util::first_chars(joined, n));
}

std::vector<ActionKeys> defaults() {
    return {{"ask", "opt+cmd"}, {"explain", "ctrl+opt"}, {"quiz", ""}, {"terms", ""}};
}

std::vector<ActionKeys> parse_actions(std::string_view actions, std::string_view chord) {
    std::vector<ActionKeys> list;
    // With exceptions turned off, malformed text gives a discarded value, which is not an array
    // and so leads to the defaults. A valid empty array does not: it ends up as the ask action
    // alone.
    nlohmann::json parsed = nlohmann::json::parse(actions, nullptr, false);
    if (parsed.is_array()) {
        for (const auto& e : parsed) {
            if (!e.is_object())
                continue;
            auto field = [&](const char* k) { return e.contains(k) ? e.at(k) : nlohmann::json(); };
            std::string id = clip(field("id"), 40);
            std::string name = clip(field("name"), 30);
            if (id.empty() || name.empty())
                continue;
            if (id != "ask" && clip(field("prompt"), 400).empty())
                continue;
            std::string keys;
            auto k = field("keys");
            // A chord that does not parse costs the action its keys, not its place in the list.
            if (k.is_string())
                keys = canonical(k.get<std::string>()).value_or("");
            list.push_back({id, keys});
        }
    } else {
        list = defaults();
        if (chord == "ctrl-opt") {
            // Ask takes over the chord that explain has by default, so explain is left without
            // one.
            list[0].keys = "ctrl+opt";
            list[1].keys = "";
        }
    }

    // Stands in when the list holds no ask entry; otherwise the first such entry replaces it,
    // wherever it was.
    ActionKeys ask{"ask", "opt+cmd"};
    for (const auto& a : list)
        if (a.id == "ask") {
            ask = a;
            break;
        }
    std::vector<ActionKeys> out{ask};
    for (const auto& a : list) {
        // The limit of eight counts ask, so at most seven others are kept, in list order. For a
        // repeated id the first entry wins.
        if (out.size() >= 8)
            break;
        bool seen = std::any_of(out.begin(), out.end(), [&](const ActionKeys& o) { return o.id == a.id; });
        if (!seen)
            out.push_back(a);
    }
    // Each chord is tested against those before it, so the earlier action keeps a disputed chord.
    // If ask and the next action both hold "opt+cmd", the second stays in the list with blank
    // keys.
    std::vector<std::string> earlier;
    for (auto& a : out) {
        if (!util::trim(a.keys).empty() && keys_problem(a.keys, earlier))
            a.keys.clear();
        earlier.push_back(a.keys);
    }
    return out;
}

std::vector<Binding> bindings_of(std::string_view actions, std::string_view chord) {
    std::vector<Binding> out;
    for (const auto& a : parse_actions(actions, chord)) {
        // No other chords are passed, because parse_actions has already settled the clashes.
        if (util::trim(a.keys).empty() || keys_problem(a.keys, {}))
            continue;
        auto keys = parse_keys(a.keys);
        if (!keys)
            continue;
        Chord c;
        c.cmd = has(*keys, Key::Cmd);
        c.opt = has(*keys, Key::Opt);
        c.ctrl = has(*keys, Key::Ctrl);
        c.shift = has(*keys, Key::Shift);
        c.fn = has(*keys, Key::Fn);
        // keys_problem has refused chords with two buttons, so at most one of these branches can
        // apply.
        if (has(*keys, Key::Middle))
            c.button = Chord::Middle;
        else if (has(*keys, Key::Back))
            c.button = Chord::Back;
        else if (has(*keys, Key::Forward))
            c.button = Chord::Forward;
        out.push_back({a.id, c});
    }
    return out;
}

std::string ask_keys_of(std::string_view actions, std::string_view chord) {
    // The list is never empty and starts with ask, whatever the input. The result is "" when ask
    // has no usable chord.
    return parse_actions(actions, chord).front().keys;
}

// Returns nothing while the recording goes on. Neither held nor pressed is cleared here, so both
// must be clear when a recording begins.
std::optional<Recorder::Result> Recorder::feed(const Input& input, bool typed) {
    constexpr std::uint64_t limit = 10'000;
    if (input.escape)
        return Result{true, "cancelled"};
    if (typed)
        return Result{true, k_use_only};
    KeySet down = input.keys();
    if (!down.empty()) {
        // Keys add up across samples, so they need not go down or up together: ctrl, then ctrl
        // with opt, then opt alone, then nothing gives "ctrl+opt".
        held.bits |= down.bits;
        pressed = true;
        if (input.now >= limit)
            return Result{true, "timed out"};
        return std::nullopt;
    }
    // Reached once everything is released. The chord rules are not applied here, so a lone "shift"
    // is returned as text without an error.
    if (pressed) {
        std::vector<Key> keys;
        const std::pair<KeySet::Bit, Key> order[] = {
            {KeySet::Fn, Key::Fn},       {KeySet::Ctrl, Key::Ctrl},   {KeySet::Opt, Key::Opt},
            {KeySet::Shift, Key::Shift}, {KeySet::Cmd, Key::Cmd},     {KeySet::Middle, Key::Middle},
            {KeySet::Back, Key::Back},   {KeySet::Forward, Key::Forward},
        };
        for (auto [bit, key] : order)
            if (held.has(bit))
                keys.push_back(key);
        return Result{false, keys_spec(keys)};
    }
    if (input.now >= limit)
        return Result{true, "timed out"};
    return std::nullopt;
}

} // namespace point::actions
