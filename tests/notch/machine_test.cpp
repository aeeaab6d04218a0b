/*
 * Steps the card's state machine and compares the phase, generation counter and pointer flag it
 * ends in, along with the ordered effects it returns. A table row gives a machine before, one
 * input, the machine after and the effects. Nothing waits in real time: a timer effect carries a
 * generation, a later "due" input hands one back, and the machine ignores it unless it equals the
 * current counter. The last three tests pass the generation from one step's effect into a later
 * step, to cover sequences that single rows can't.
 */
#include "notch/machine.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using notch::DropSide;
using notch::Effect;
using notch::Input;
using notch::Machine;
using notch::Phase;

namespace notch {
// The generation and delay are printed because two timer effects of the same kind can differ in
// nothing else, such as an alert of 5000 ms and one of 30000 ms.
void PrintTo(const Effect& e, std::ostream* os) {
    *os << "Effect{" << static_cast<int>(e.kind) << ", g" << e.generation << ", " << e.ms << "ms, ask "
        << e.ask << "}";
}
void PrintTo(const Phase& p, std::ostream* os) {
    *os << to_string(p.kind);
    // The text belongs to a said line alone, so other phases print just their name.
    if (p.kind == PhaseKind::Said)
        *os << "(\"" << p.line << "\")";
    // A drag may not have reached a side yet, so the optional is tested before it is read.
    if (p.kind == PhaseKind::Drag)
        *os << "(" << (p.side ? to_string(*p.side) : "none") << ")";
}
} // namespace notch

namespace {

// Kept above zero so that a stale timer can be written as G - 1 = 4; from 0 the unsigned
// subtraction would wrap round.
constexpr std::uint64_t G = 5;

// Builds both the starting and the expected machine. An expected machine without the later
// arguments is therefore a claim in itself: the pointer is away and the counter still stands at 5.
// Steps that advance the counter have to say G + 1.
Machine at(Phase phase, bool hovered = false, std::uint64_t generation = G) {
    Machine m;
    m.phase = std::move(phase);
    m.generation = generation;
    m.hovered = hovered;
    return m;
}

// Copying into a vector lets the effects be compared by length and order as well as content, so a
// render on the wrong side of a timer or of close_body fails.
std::vector<Effect> list(const notch::Effects& fx) {
    return {fx.begin(), fx.end()};
}

struct Case {
    const char* name;
    Machine before;
    Input input;
    Machine after;
    std::vector<Effect> effects;
    // The two settings handed to step come last and default to on, so a row names them only to
    // switch one off. With peek off, hovering sets no peek timer; with sneak off, said lines are
    // dropped but reports still show. Switching off sneak alone means writing true, false.
    bool peek = true;
    bool sneak = true;
};

void run(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The step changes the machine in place, so it runs on a copy and the row stays as
        // written.
        Machine m = c.before;
        const auto fx = list(m.step(c.input, c.peek, c.sneak));
        EXPECT_EQ(m.phase, c.after.phase);
        EXPECT_EQ(m.generation, c.after.generation);
        EXPECT_EQ(m.hovered, c.after.hovered);
        EXPECT_EQ(fx, c.effects);
    }
}

// Effects without arguments get short names here. Timers and drop_files are built in the rows,
// since their generation, delay or ask flag is part of what is checked.
const Effect render = Effect::render();
const Effect see = Effect::see();
const Effect open_body = Effect::open_body();
const Effect close_body = Effect::close_body();

} // namespace

// Hovering in or out advances the generation even when no timer is asked for, which makes any
// timer already running stale. Hovering in at 5 moves the counter to 6, and the peek timer asked
// for in the same step carries 6, so it is still valid when it comes due.
TEST(CardMachine, PointerAndTimers) {
    // A due timer has to pass more than the generation check. A peek needs the pointer still on a
    // resting card or a said line, while leaving needs a peek with the pointer away. Neither
    // advances the counter, and a timer that fails a check returns no effects at all.
    run({
        {"hover in on a resting card asks for a peek",
         at(Phase::rest()),
         Input::hover_in(),
         at(Phase::rest(), true, G + 1),
         {Effect::peek_timer(G + 1)}},
        {"hover in over a said line asks for a peek",
         at(Phase::said("hi")),
         Input::hover_in(),
         at(Phase::said("hi"), true, G + 1),
         {Effect::peek_timer(G + 1)}},
        {"hover in with peeking off only notes the pointer",
         at(Phase::rest()),
         Input::hover_in(),
         at(Phase::rest(), true, G + 1),
         {},
         false},
        {"hover in on a peeking card",
         at(Phase::peek()),
         Input::hover_in(),
         at(Phase::peek(), true, G + 1),
         {}},
        {"hover in on an open card",
         at(Phase::open()),
         Input::hover_in(),
         at(Phase::open(), true, G + 1),
         {}},
        {"hover out of a peek asks to leave",
         at(Phase::peek(), true),
         Input::hover_out(),
         at(Phase::peek(), false, G + 1),
         {Effect::leave_timer(G + 1)}},
        {"hover out of an alert lingers 5 s",
         at(Phase::alert(), true),
         Input::hover_out(),
         at(Phase::alert(), false, G + 1),
         {Effect::alert_timer(G + 1, 5000)}},
        {"hover out of a resting card",
         at(Phase::rest(), true),
         Input::hover_out(),
         at(Phase::rest(), false, G + 1),
         {}},
        {"peek due on a resting card",
         at(Phase::rest(), true),
         Input::peek_due(G),
         at(Phase::peek(), true),
         {see, render}},
        {"peek due over a said line",
         at(Phase::said("hi"), true),
         Input::peek_due(G),
         at(Phase::peek(), true),
         {see, render}},
        {"stale peek timer", at(Phase::rest(), true), Input::peek_due(G - 1), at(Phase::rest(), true), {}},
        {"peek due after the pointer left",
         at(Phase::rest(), false),
         Input::peek_due(G),
         at(Phase::rest()),
         {}},
        {"peek due on an open card",
         at(Phase::open(), true),
         Input::peek_due(G),
         at(Phase::open(), true),
         {}},
        {"leave due ends the peek", at(Phase::peek()), Input::leave_due(G), at(Phase::rest()), {render}},
        {"leave due while the pointer is back",
         at(Phase::peek(), true),
         Input::leave_due(G),
         at(Phase::peek(), true),
         {}},
        {"stale leave timer", at(Phase::peek()), Input::leave_due(G + 1), at(Phase::peek()), {}},
        {"leave due outside a peek", at(Phase::rest()), Input::leave_due(G), at(Phase::rest()), {}},
    });
}

// Opening reports see, render and open_body in that order, and closing reports close_body before
// render, so the body goes while the card is still drawn open. Both leave the generation at 5.
TEST(CardMachine, OpeningAndClosing) {
    // The inputs differ in how far they reach. Click and shortcut toggle, while scrolling down
    // only opens. Scrolling up and close also end a peek, but close_if_open leaves a peek alone.
    // Close does nothing during a drag, which has to end by its own exit or drop.
    run({
        {"click opens a resting card",
         at(Phase::rest()),
         Input::click(),
         at(Phase::open()),
         {see, render, open_body}},
        {"click opens during a drag",
         at(Phase::drag(DropSide::File)),
         Input::click(),
         at(Phase::open()),
         {see, render, open_body}},
        {"click closes an open card",
         at(Phase::open()),
         Input::click(),
         at(Phase::rest()),
         {close_body, render}},
        {"shortcut opens a peek",
         at(Phase::peek()),
         Input::shortcut(),
         at(Phase::open()),
         {see, render, open_body}},
        {"shortcut closes an open card",
         at(Phase::open()),
         Input::shortcut(),
         at(Phase::rest()),
         {close_body, render}},
        {"scroll down opens",
         at(Phase::alert()),
         Input::scroll(false),
         at(Phase::open()),
         {see, render, open_body}},
        {"scroll down on an open card", at(Phase::open()), Input::scroll(false), at(Phase::open()), {}},
        {"scroll up closes an open card",
         at(Phase::open()),
         Input::scroll(true),
         at(Phase::rest()),
         {close_body, render}},
        {"scroll up ends a peek", at(Phase::peek()), Input::scroll(true), at(Phase::rest()), {render}},
        {"scroll up on a resting card", at(Phase::rest()), Input::scroll(true), at(Phase::rest()), {}},
        {"close a said line", at(Phase::said("hi")), Input::close(), at(Phase::rest()), {render}},
        {"close a peek", at(Phase::peek()), Input::close(), at(Phase::rest()), {render}},
        {"close an open card", at(Phase::open()), Input::close(), at(Phase::rest()), {close_body, render}},
        {"close an alert", at(Phase::alert()), Input::close(), at(Phase::rest()), {render}},
        {"close a resting card", at(Phase::rest()), Input::close(), at(Phase::rest()), {}},
        {"close during a drag",
         at(Phase::drag(std::nullopt)),
         Input::close(),
         at(Phase::drag(std::nullopt)),
         {}},
        {"outside click closes an open card",
         at(Phase::open()),
         Input::close_if_open(),
         at(Phase::rest()),
         {close_body, render}},
        {"outside click on a peek", at(Phase::peek()), Input::close_if_open(), at(Phase::peek()), {}},
    });
}

// A drag starts without a side, and entering again clears the one it had. Reporting the side
// already shown returns nothing, so repeated reports over the same half cause no redraw.
TEST(CardMachine, Drags) {
    // On a drop, drop_files comes before the effects of the phase change, so the files are handed
    // over before the card opens or rests. When a drag leaves, the pointer flag decides between
    // peek and rest, at once and without a timer.
    run({
        {"a drag enters a resting card",
         at(Phase::rest()),
         Input::drag_enter(),
         at(Phase::drag(std::nullopt)),
         {render}},
        {"a drag entering again forgets the side",
         at(Phase::drag(DropSide::Ask)),
         Input::drag_enter(),
         at(Phase::drag(std::nullopt)),
         {render}},
        {"a drag entering an open card is ignored",
         at(Phase::open()),
         Input::drag_enter(),
         at(Phase::open()),
         {}},
        {"the first side is shown",
         at(Phase::drag(std::nullopt)),
         Input::drag_side(DropSide::File),
         at(Phase::drag(DropSide::File)),
         {render}},
        {"the same side again changes nothing",
         at(Phase::drag(DropSide::File)),
         Input::drag_side(DropSide::File),
         at(Phase::drag(DropSide::File)),
         {}},
        {"the other side is shown",
         at(Phase::drag(DropSide::File)),
         Input::drag_side(DropSide::Ask),
         at(Phase::drag(DropSide::Ask)),
         {render}},
        {"a side outside a drag", at(Phase::rest()), Input::drag_side(DropSide::Ask), at(Phase::rest()), {}},
        {"the drag leaves under the pointer",
         at(Phase::drag(DropSide::Ask), true),
         Input::drag_exit(),
         at(Phase::peek(), true),
         {render}},
        {"the drag leaves", at(Phase::drag(DropSide::Ask)), Input::drag_exit(), at(Phase::rest()), {render}},
        {"a drag exit outside a drag", at(Phase::peek()), Input::drag_exit(), at(Phase::peek()), {}},
        {"a drop on the ask side opens the card",
         at(Phase::drag(DropSide::Ask)),
         Input::drop(DropSide::Ask),
         at(Phase::open()),
         {Effect::drop_files(true), see, render, open_body}},
        {"a drop on the file side files and rests",
         at(Phase::drag(DropSide::File)),
         Input::drop(DropSide::File),
         at(Phase::rest()),
         {Effect::drop_files(false), render}},
        {"a drop outside a drag hands nothing over",
         at(Phase::rest()),
         Input::drop(DropSide::Ask),
         at(Phase::rest()),
         {}},
    });
}

// A said line is trimmed and its runs of white space become single spaces before it is stored; if
// nothing remains, as with a tab and an ideographic space, it is dropped. It shows only over a
// resting card or an older line, and each line shown takes a new generation, so the old line's
// timer can't end the new one.
TEST(CardMachine, SaidLinesAndAlerts) {
    // A report skips the sneak setting but not the phase check, so a peek still drops it. An alert
    // replaces a resting card, a said line or a peek, but not an open card or a drag. Under the
    // pointer it sets no timer, yet still advances the counter, so earlier timers can't act on it.
    run({
        {"a said line shows on a resting card",
         at(Phase::rest()),
         Input::said("  Time\tfor  class "),
         at(Phase::said("Time for class"), false, G + 1),
         {Effect::said_timer(G + 1), render}},
        {"a new said line replaces the old one",
         at(Phase::said("old")),
         Input::said("new"),
         at(Phase::said("new"), false, G + 1),
         {Effect::said_timer(G + 1), render}},
        {"with sneaking off a said line is dropped",
         at(Phase::rest()),
         Input::said("hi"),
         at(Phase::rest()),
         {},
         true,
         false},
        {"a blank line is dropped", at(Phase::rest()), Input::said(" \t\u3000"), at(Phase::rest()), {}},
        {"a said line during a peek is dropped", at(Phase::peek()), Input::said("hi"), at(Phase::peek()), {}},
        {"a said line on an open card is dropped",
         at(Phase::open()),
         Input::said("hi"),
         at(Phase::open()),
         {}},
        {"a said line during a drag is dropped",
         at(Phase::drag(std::nullopt)),
         Input::said("hi"),
         at(Phase::drag(std::nullopt)),
         {}},
        {"a said line during an alert is dropped",
         at(Phase::alert()),
         Input::said("hi"),
         at(Phase::alert()),
         {}},
        {"a report shows whatever the setting",
         at(Phase::rest()),
         Input::report("Filed in COMP1511/notes.pdf"),
         at(Phase::said("Filed in COMP1511/notes.pdf"), false, G + 1),
         {Effect::said_timer(G + 1), render},
         true,
         false},
        {"a report during a peek is dropped",
         at(Phase::peek()),
         Input::report("Filed"),
         at(Phase::peek()),
         {}},
        {"the said timer ends the line",
         at(Phase::said("hi")),
         Input::said_due(G),
         at(Phase::rest()),
         {render}},
        {"a stale said timer", at(Phase::said("hi")), Input::said_due(G - 1), at(Phase::said("hi")), {}},
        {"a said timer after the line went", at(Phase::rest()), Input::said_due(G), at(Phase::rest()), {}},
        {"an alert expands a resting card for 30 s",
         at(Phase::rest()),
         Input::alert(),
         at(Phase::alert(), false, G + 1),
         {render, Effect::alert_timer(G + 1, 30000)}},
        {"an alert over a said line",
         at(Phase::said("hi")),
         Input::alert(),
         at(Phase::alert(), false, G + 1),
         {render, Effect::alert_timer(G + 1, 30000)}},
        {"an alert under the pointer sets no timer",
         at(Phase::peek(), true),
         Input::alert(),
         at(Phase::alert(), true, G + 1),
         {render}},
        {"an alert on an open card", at(Phase::open()), Input::alert(), at(Phase::open()), {}},
        {"an alert during a drag",
         at(Phase::drag(std::nullopt)),
         Input::alert(),
         at(Phase::drag(std::nullopt)),
         {}},
        {"the alert timer ends the alert",
         at(Phase::alert()),
         Input::alert_due(G),
         at(Phase::rest()),
         {render}},
        {"the alert stays under the pointer",
         at(Phase::alert(), true),
         Input::alert_due(G),
         at(Phase::alert(), true),
         {}},
        {"a stale alert timer", at(Phase::alert()), Input::alert_due(G - 1), at(Phase::alert()), {}},
    });
}

// Hiding advances the generation and clears the pointer flag, so no running timer can act once the
// card is shown again, and the next hover starts from a known state. Hiding a card that is already
// off advances nothing, and showing one keeps the counter as it is.
TEST(CardMachine, HidingAndShowing) {
    run({
        {"hiding an open card closes its body first",
         at(Phase::open(), true),
         Input::hidden(true),
         at(Phase::off(), false, G + 1),
         {close_body, render}},
        {"hiding a peek",
         at(Phase::peek(), true),
         Input::hidden(true),
         at(Phase::off(), false, G + 1),
         {render}},
        {"hiding during a drag",
         at(Phase::drag(DropSide::Ask)),
         Input::hidden(true),
         at(Phase::off(), false, G + 1),
         {render}},
        {"hiding a hidden card", at(Phase::off()), Input::hidden(true), at(Phase::off()), {}},
        {"showing a hidden card", at(Phase::off()), Input::hidden(false), at(Phase::rest()), {render}},
        {"showing a card that shows", at(Phase::said("hi")), Input::hidden(false), at(Phase::said("hi")), {}},
    });
}

TEST(CardMachine, AnOffCardIgnoresEverythingButHidden) {
    const Input inputs[] = {
        Input::hover_in(),   Input::hover_out(),
        Input::peek_due(G),  Input::leave_due(G),
        Input::click(),      Input::scroll(false),
        Input::scroll(true), Input::shortcut(),
        Input::close(),      Input::close_if_open(),
        Input::drag_enter(), Input::drag_side(DropSide::Ask),
        Input::drag_exit(),  Input::drop(DropSide::Ask),
        Input::said("hi"),   Input::report("hi"),
        Input::said_due(G),  Input::alert(),
        Input::alert_due(G),
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(static_cast<int>(input.kind));
        // The pointer flag starts set, a state that hiding itself never leaves, so that a hover
        // out taking effect would show as a cleared flag. A hover in would show in the generation
        // instead.
        Machine m = at(Phase::off(), true);
        EXPECT_TRUE(m.step(input, true, true).empty());
        EXPECT_EQ(m.phase, Phase::off());
        EXPECT_EQ(m.generation, G);
        EXPECT_TRUE(m.hovered);
    }
}

// The tables compare phases with ==, so they are only as strict as this equality: if it ignored
// the text or the side, a row expecting the wrong line or drop side would still pass.
TEST(CardMachine, PhasesCompareOnlyTheirOwnData) {
    EXPECT_EQ(Phase::said("a"), Phase::said("a"));
    EXPECT_NE(Phase::said("a"), Phase::said("b"));
    EXPECT_EQ(Phase::drag(std::nullopt), Phase::drag(std::nullopt));
    EXPECT_NE(Phase::drag(std::nullopt), Phase::drag(DropSide::File));
    EXPECT_NE(Phase::drag(DropSide::Ask), Phase::drag(DropSide::File));
    EXPECT_NE(Phase::rest(), Phase::peek());
}

// The counter goes 0, 1, 2: hovering in asks for timer 1 and hovering out moves on to 2. When
// timer 1 comes due it is stale, and the pointer is away as well, so either check alone would stop
// the peek.
TEST(CardMachine, PointerInAndOutWithinThePeekDelayDoesNothing) {
    Machine m = at(Phase::rest(), false, 0);
    auto in = list(m.step(Input::hover_in(), true, true));
    // Has to be an assertion, because the generation of the first effect is read below.
    ASSERT_EQ(in, std::vector<Effect>{Effect::peek_timer(1)});
    EXPECT_TRUE(m.step(Input::hover_out(), true, true).empty());
    EXPECT_TRUE(m.step(Input::peek_due(in[0].generation), true, true).empty());
    EXPECT_EQ(m.phase, Phase::rest());
}

TEST(CardMachine, HoveringASaidLineKeepsItUntilSomethingElseHappens) {
    Machine m = at(Phase::rest(), false, 0);
    // Showing the line takes generation 1, and its timer is the first effect in the list, ahead of
    // the render.
    auto said = list(m.step(Input::said("hi"), true, true));
    ASSERT_EQ(said.front().kind, notch::EffectKind::SaidTimer);
    // With peeking off, hovering only advances the generation: the 4 s timer arrives stale.
    EXPECT_TRUE(m.step(Input::hover_in(), false, true).empty());
    EXPECT_TRUE(m.step(Input::said_due(said.front().generation), false, true).empty());
    EXPECT_EQ(m.phase, Phase::said("hi"));
    // A click carries no generation, so it still works when the line's own timer can no longer end
    // it.
    EXPECT_EQ(list(m.step(Input::click(), false, true)), (std::vector<Effect>{see, render, open_body}));
}

// The alert takes generation 1 and, with the pointer on it, asks only for a render. Hovering out
// moves to 2 and starts the 5 s timer with that number. Hovering in again moves to 3, so timer 2
// arrives stale.
TEST(CardMachine, AnAlertUnderThePointerLingersOnlyOnceItLeaves) {
    Machine m = at(Phase::rest(), true, 0);
    EXPECT_EQ(list(m.step(Input::alert(), true, true)), std::vector<Effect>{render});
    auto out = list(m.step(Input::hover_out(), true, true));
    ASSERT_EQ(out, std::vector<Effect>{Effect::alert_timer(2, 5000)});
    EXPECT_TRUE(m.step(Input::hover_in(), true, true).empty());
    // The pointer is back too, which would hold the alert open even if the generation matched.
    EXPECT_TRUE(m.step(Input::alert_due(out[0].generation), true, true).empty());
    EXPECT_EQ(m.phase, Phase::alert());
}
