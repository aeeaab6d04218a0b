/*
 * Takes one input at a time, moves the phase and lists the effects in the order the caller must
 * run them. The phase, the generation and the hover flag carry over between steps. Changes that
 * must outdate running timers raise the generation, and a timer input counts only if its stamp
 * still matches and the phase still fits. An open card is left alone by hovers, drags, said lines
 * and alerts.
 */
#include "notch/machine.h"

#include "notch/content.h"

namespace notch {

std::string_view to_string(DropSide side) {
    return side == DropSide::Ask ? "ask" : "file";
}

std::string_view to_string(PhaseKind kind) {
    switch (kind) {
    case PhaseKind::Off:
        return "Off";
    case PhaseKind::Rest:
        return "Rest";
    case PhaseKind::Said:
        return "Said";
    case PhaseKind::Peek:
        return "Peek";
    case PhaseKind::Drag:
        return "Drag";
    case PhaseKind::Open:
        return "Open";
    case PhaseKind::Alert:
        return "Alert";
    }
    return "?";
}

// Lines and sides are compared only in the phases that use them, so leftover data elsewhere cannot
// make two phases differ.
bool Phase::operator==(const Phase& other) const {
    if (kind != other.kind)
        return false;
    if (kind == PhaseKind::Said)
        return line == other.line;
    if (kind == PhaseKind::Drag)
        return side == other.side;
    return true;
}

Effects Machine::step(const Input& input, bool peek, bool sneak) {
    Effects fx;
    // The phase as it was before this input; the tests below use it even after `phase` has been
    // replaced.
    const PhaseKind now = phase.kind;
    // A card that is off hears only whether it may show again.
    if (now == PhaseKind::Off && input.kind != InputKind::Hidden)
        return fx;

    auto resting = [&] { return now == PhaseKind::Rest || now == PhaseKind::Said; };
    // Rendering comes before the body opens, whereas closing takes the body away first and renders
    // afterwards.
    auto open = [&] {
        phase = Phase::open();
        fx.push(Effect::see());
        fx.push(Effect::render());
        fx.push(Effect::open_body());
    };
    auto close = [&] {
        switch (now) {
        case PhaseKind::Said:
        case PhaseKind::Peek:
        case PhaseKind::Alert:
            phase = Phase::rest();
            fx.push(Effect::render());
            break;
        case PhaseKind::Open:
            phase = Phase::rest();
            fx.push(Effect::close_body());
            fx.push(Effect::render());
            break;
        default:
            break;
        }
    };
    // Said and Report differ only in whether the persona setting may silence the line.
    auto say = [&](bool allowed) {
        // A blank line is ignored rather than shown, so it cannot replace a line already on the
        // card.
        if (!allowed || !resting() || is_blank(input.text))
            return;
        phase = Phase::said(plain(input.text));
        // Outdates the timer of an earlier line: if that one carried 7, the new one carries 8 and
        // SaidDue(7) no longer ends the phase. A peek still waiting is dropped as well.
        ++generation;
        fx.push(Effect::said_timer(generation));
        fx.push(Effect::render());
    };

    switch (input.kind) {
    case InputKind::HoverIn:
        hovered = true;
        // Coming back also outdates a running leave or alert timer, so neither phase ends under
        // the pointer.
        ++generation;
        if (peek && resting())
            fx.push(Effect::peek_timer(generation));
        break;
    case InputKind::HoverOut:
        hovered = false;
        ++generation;
        if (now == PhaseKind::Peek)
            fx.push(Effect::leave_timer(generation));
        else if (now == PhaseKind::Alert)
            fx.push(Effect::alert_timer(generation, k_alert_linger_ms));
        break;
    case InputKind::PeekDue:
        // Entering at generation 5 and leaving at 6 makes PeekDue(5) stale, so a pointer that
        // merely crosses the card opens no peek.
        if (resting() && input.generation == generation && hovered) {
            phase = Phase::peek();
            fx.push(Effect::see());
            fx.push(Effect::render());
        }
        break;
    case InputKind::LeaveDue:
        if (now == PhaseKind::Peek && input.generation == generation && !hovered) {
            phase = Phase::rest();
            fx.push(Effect::render());
        }
        break;
    case InputKind::Click:
    case InputKind::Shortcut:
        if (now == PhaseKind::Open) {
            phase = Phase::rest();
            fx.push(Effect::close_body());
            fx.push(Effect::render());
        } else {
            open();
        }
        break;
    case InputKind::Scroll:
        // The closing direction also dismisses a said line, a peek or an alert; the other
        // direction does nothing on a card already open.
        if (input.flag)
            close();
        else if (now != PhaseKind::Open)
            open();
        break;
    case InputKind::Close:
        close();
        break;
    case InputKind::CloseIfOpen:
        // Unlike Close, this leaves a peek, a said line or an alert standing.
        if (now == PhaseKind::Open)
            close();
        break;
    case InputKind::DragEnter:
        if (now != PhaseKind::Open) {
            // The side stays empty until the first DragSide, which therefore always counts as a
            // change.
            phase = Phase::drag(std::nullopt);
            fx.push(Effect::render());
        }
        break;
    case InputKind::DragSide:
        if (now == PhaseKind::Drag && phase.side != input.side) {
            phase = Phase::drag(input.side);
            fx.push(Effect::render());
        }
        break;
    case InputKind::DragExit:
        if (now == PhaseKind::Drag) {
            // The hover flag is kept up to date during a drag, so it tells whether the pointer is
            // still on the card; a peek entered here ends through HoverOut as usual.
            phase = hovered ? Phase::peek() : Phase::rest();
            fx.push(Effect::render());
        }
        break;
    case InputKind::Drop:
        if (now != PhaseKind::Drag)
            break;
        if (input.side == DropSide::Ask) {
            // The files go first, then open() adds three more effects: four in all, the full
            // capacity of Effects.
            fx.push(Effect::drop_files(true));
            open();
        } else {
            phase = Phase::rest();
            fx.push(Effect::drop_files(false));
            fx.push(Effect::render());
        }
        break;
    case InputKind::Said:
        say(sneak);
        break;
    case InputKind::Report:
        say(true);
        break;
    case InputKind::SaidDue:
        if (now == PhaseKind::Said && input.generation == generation) {
            phase = Phase::rest();
            fx.push(Effect::render());
        }
        break;
    case InputKind::Alert:
        // A drag or an open card is not interrupted, and an alert already showing is not
        // restarted.
        if (resting() || now == PhaseKind::Peek) {
            phase = Phase::alert();
            ++generation;
            fx.push(Effect::render());
            // With the pointer on the card no timer runs; leaving it starts the shorter linger of
            // 5 s instead.
            if (!hovered)
                fx.push(Effect::alert_timer(generation, k_alert_ms));
        }
        break;
    case InputKind::AlertDue:
        if (now == PhaseKind::Alert && input.generation == generation && !hovered) {
            phase = Phase::rest();
            fx.push(Effect::render());
        }
        break;
    case InputKind::Hidden:
        if (input.flag && now != PhaseKind::Off) {
            phase = Phase::off();
            // An off card ignores HoverOut, so a flag left set could outlive the pointer's visit.
            hovered = false;
            // Keeps timers started before hiding from acting on the card once it shows again.
            ++generation;
            if (now == PhaseKind::Open)
                fx.push(Effect::close_body());
            fx.push(Effect::render());
        } else if (!input.flag && now == PhaseKind::Off) {
            phase = Phase::rest();
            fx.push(Effect::render());
        }
        break;
    }
    return fx;
}

} // namespace notch
