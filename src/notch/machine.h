// The notch card's behaviour as one pure state machine: every pointer event, click, scroll gesture,
// shortcut, drag, said line, change of activity and hide request is an input, and each step answers
// the effects its caller must carry out, in order. Timers are effects too; they come back as inputs
// stamped with the generation they were made for, so a stale timer simply does nothing. The machine
// touches no window, timer or lock, which is what lets it run for every pointer event and be tested
// as a table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace notch {

// The two halves of a file drop: file it into the notes folder, or hand it to the assistant.
enum class DropSide : std::uint8_t { File = 0, Ask = 1 };
std::string_view to_string(DropSide side);

// A short list kept inline: the step and the outline never allocate for their results.
template <typename T, std::size_t N> class Few {
  public:
    void push(const T& v) { m_items[m_size++] = v; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const T& operator[](std::size_t i) const { return m_items[i]; }
    const T* begin() const { return m_items.data(); }
    const T* end() const { return m_items.data() + m_size; }
    bool operator==(const Few& other) const {
        if (m_size != other.m_size)
            return false;
        for (std::size_t i = 0; i < m_size; ++i)
            if (!(m_items[i] == other.m_items[i]))
                return false;
        return true;
    }

  private:
    std::array<T, N> m_items{};
    std::size_t m_size = 0;
};

enum class PhaseKind : std::uint8_t { Off, Rest, Said, Peek, Drag, Open, Alert };
std::string_view to_string(PhaseKind kind);

struct Phase {
    PhaseKind kind = PhaseKind::Off;
    std::string line;             // Said: the line shown
    std::optional<DropSide> side; // Drag: the side under the pointer, once known

    static Phase off() { return {PhaseKind::Off, {}, {}}; }
    static Phase rest() { return {PhaseKind::Rest, {}, {}}; }
    static Phase said(std::string line) { return {PhaseKind::Said, std::move(line), {}}; }
    static Phase peek() { return {PhaseKind::Peek, {}, {}}; }
    static Phase drag(std::optional<DropSide> side) { return {PhaseKind::Drag, {}, side}; }
    static Phase open() { return {PhaseKind::Open, {}, {}}; }
    static Phase alert() { return {PhaseKind::Alert, {}, {}}; }

    // Said phases compare their lines, drag phases their sides; the other data is not part of them.
    bool operator==(const Phase& other) const;
};

enum class InputKind : std::uint8_t {
    HoverIn,
    HoverOut,
    PeekDue,
    LeaveDue,
    Click,
    Scroll,
    Shortcut,
    Close,
    CloseIfOpen,
    DragEnter,
    DragSide,
    DragExit,
    Drop,
    Said,
    Report,
    SaidDue,
    Alert,
    AlertDue,
    Hidden,
};

struct Input {
    InputKind kind = InputKind::HoverIn;
    std::uint64_t generation = 0;   // the timer inputs
    bool flag = false;              // Scroll: closing; Hidden: hidden
    DropSide side = DropSide::File; // DragSide, Drop
    std::string text;               // Said, Report

    static Input hover_in() { return make(InputKind::HoverIn); }
    static Input hover_out() { return make(InputKind::HoverOut); }
    static Input peek_due(std::uint64_t g) { return make(InputKind::PeekDue, g); }
    static Input leave_due(std::uint64_t g) { return make(InputKind::LeaveDue, g); }
    static Input click() { return make(InputKind::Click); }
    static Input scroll(bool closing) { return make(InputKind::Scroll, 0, closing); }
    static Input shortcut() { return make(InputKind::Shortcut); }
    static Input close() { return make(InputKind::Close); }
    static Input close_if_open() { return make(InputKind::CloseIfOpen); }
    static Input drag_enter() { return make(InputKind::DragEnter); }
    static Input drag_side(DropSide s) { return make(InputKind::DragSide, 0, false, s); }
    static Input drag_exit() { return make(InputKind::DragExit); }
    static Input drop(DropSide s) { return make(InputKind::Drop, 0, false, s); }
    static Input said(std::string text) {
        return make(InputKind::Said, 0, false, DropSide::File, std::move(text));
    }
    static Input report(std::string text) {
        return make(InputKind::Report, 0, false, DropSide::File, std::move(text));
    }
    static Input said_due(std::uint64_t g) { return make(InputKind::SaidDue, g); }
    static Input alert() { return make(InputKind::Alert); }
    static Input alert_due(std::uint64_t g) { return make(InputKind::AlertDue, g); }
    static Input hidden(bool hidden) { return make(InputKind::Hidden, 0, hidden); }

  private:
    static Input make(InputKind kind, std::uint64_t generation = 0, bool flag = false,
                      DropSide side = DropSide::File, std::string text = {}) {
        Input i;
        i.kind = kind;
        i.generation = generation;
        i.flag = flag;
        i.side = side;
        i.text = std::move(text);
        return i;
    }
};

enum class EffectKind : std::uint8_t {
    PeekTimer,  // 0.3 s, then PeekDue(generation)
    LeaveTimer, // 0.15 s, then LeaveDue(generation)
    SaidTimer,  // 4 s, then SaidDue(generation)
    AlertTimer, // `ms`, then AlertDue(generation)
    OpenBody,
    CloseBody,
    See,       // the pending said line becomes the shown one
    DropFiles, // hand the dragged files over: to the assistant when `ask`
    Render,
};

struct Effect {
    EffectKind kind = EffectKind::Render;
    std::uint64_t generation = 0;
    std::uint32_t ms = 0;
    bool ask = false;

    static Effect peek_timer(std::uint64_t g) { return make(EffectKind::PeekTimer, g); }
    static Effect leave_timer(std::uint64_t g) { return make(EffectKind::LeaveTimer, g); }
    static Effect said_timer(std::uint64_t g) { return make(EffectKind::SaidTimer, g); }
    static Effect alert_timer(std::uint64_t g, std::uint32_t ms) {
        return make(EffectKind::AlertTimer, g, ms);
    }
    static Effect open_body() { return make(EffectKind::OpenBody); }
    static Effect close_body() { return make(EffectKind::CloseBody); }
    static Effect see() { return make(EffectKind::See); }
    static Effect drop_files(bool ask) { return make(EffectKind::DropFiles, 0, 0, ask); }
    static Effect render() { return make(EffectKind::Render); }

    bool operator==(const Effect&) const = default;

  private:
    static Effect make(EffectKind kind, std::uint64_t generation = 0, std::uint32_t ms = 0,
                       bool ask = false) {
        Effect e;
        e.kind = kind;
        e.generation = generation;
        e.ms = ms;
        e.ask = ask;
        return e;
    }
};

using Effects = Few<Effect, 4>;

inline constexpr std::uint32_t k_alert_ms = 30000;
inline constexpr std::uint32_t k_alert_linger_ms = 5000;

struct Machine {
    Phase phase;
    std::uint64_t generation = 0;
    bool hovered = false;

    // One input. `peek` and `sneak` are the persona settings of the moment: whether resting the
    // pointer on the card peeks, and whether said lines may show by themselves.
    Effects step(const Input& input, bool peek, bool sneak);
};

} // namespace notch
