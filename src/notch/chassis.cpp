/*
 * Holds the card's decisions and arithmetic apart from any drawing: where it goes, how large it
 * is, how it moves, and what pointers, scrolls, drops and block actions mean for it. Time is
 * passed in as an argument, so results depend only on the inputs and, for PointerWatch and
 * ScrollGesture, on what those two remember between calls. Screen coordinates grow upwards, so a
 * frame's top is its largest y and a card hangs down from it. Placement comes first through
 * decide_apply, extents follow from the chosen screen, and the morph functions move between two
 * extents.
 */
#include "notch/chassis.h"

#include <algorithm>
#include <cmath>

namespace notch {

std::optional<NotchRect> notch_of(const Frame& frame, double left_aux, double right_aux, double top_inset) {
    const double width = frame.width - left_aux - right_aux;
    // Written as a negated conjunction so that NaN fails too. A screen 1512 wide with 656 free on
    // each side and an inset of 32 gives a notch 200 wide; an inset of 0 or a gap of 100 gives
    // none.
    if (!(left_aux > 0 && right_aux > 0 && top_inset > 0 && top_inset <= 60 && width >= 120 && width <= 360))
        return std::nullopt;
    return NotchRect{frame.x + left_aux, frame.top() - top_inset, width, top_inset};
}

// Answers in the order of corners. One CRTC driving two outputs, or two CRTCs with one output each
// at the same corner, both count as mirrored; a CRTC with no outputs or no size adds nothing.
std::vector<bool> mirrored_screens(const std::vector<std::pair<int, int>>& corners, const std::vector<Crtc>& crtcs) {
    auto lit = [](const Crtc& c) { return c.outputs > 0 && c.width > 0 && c.height > 0; };
    std::vector<bool> out;
    out.reserve(corners.size());
    for (const auto& [x, y] : corners) {
        // Outputs shown from this corner, whether by one CRTC or by several.
        int outputs = 0;
        for (const Crtc& c : crtcs)
            if (lit(c) && c.x == x && c.y == y)
                outputs += c.outputs;
        out.push_back(outputs > 1);
    }
    return out;
}

// Keeps two answers apart: placement is where the persona belongs, effective is what may show
// right now. The mount and the orb switch are derived from them, so the home must be settled
// before the hiding rules are applied.
ApplyDecision decide_apply(const ApplyInput& in) {
    ApplyDecision d;
    const ScreenInfo* notched = nullptr;
    for (const auto& s : in.screens)
        if (s.built_in && s.notch) {
            notched = &s;
            break;
        }
    d.notch_found = notched != nullptr;

    switch (in.prefs.home) {
    case Home::Orb: d.placement = Placement::Orb; break;
    case Home::Menubar: d.placement = Placement::Nothing; break;
    case Home::Notch:
        if (notched)
            d.placement = Placement::Notch;
        else
            d.placement = in.prefs.no_notch == NoNotch::Pill  ? Placement::Pill
                          : in.prefs.no_notch == NoNotch::Orb ? Placement::Orb
                                                              : Placement::Nothing;
        break;
    }

    d.hidden_until = in.hidden_until;
    // A hide that has run out is cleared in the decision too; the boundary itself counts as
    // expired, so at now == hidden_until the card is back.
    if (d.hidden_until && in.now >= *d.hidden_until)
        d.hidden_until.reset();
    const bool asked_away = d.hidden_until && in.now < *d.hidden_until;
    // With a notch, only mirroring of that screen hides the card. Without one there is no
    // particular screen to look at, so mirroring anywhere does.
    if (notched)
        d.hidden = in.full_screen || notched->mirrored || asked_away;
    else
        d.hidden = std::any_of(in.screens.begin(), in.screens.end(), [](const ScreenInfo& s) { return s.mirrored; })
                   || in.full_screen || asked_away;

    // Hiding applies only to a persona that lives in the notch; the orb is never forced away.
    d.effective = in.prefs.home == Home::Notch && d.hidden ? Placement::Nothing : d.placement;

    const bool orb = d.effective == Placement::Orb;
    // The orb is switched only when its state is unknown or differs, or when forced; otherwise
    // set_orb stays empty and the orb is left alone.
    if (in.forced || !in.orb_on || *in.orb_on != orb)
        d.set_orb = orb;

    // The notch mount is filled in even while the card is hidden, whereas the pill needs to be
    // effective as well. Dereferencing notched is valid because this placement is chosen only when
    // a notched screen was found.
    if (d.placement == Placement::Notch) {
        d.mount.kind = MountKind::Notch;
        d.mount.notch = *notched->notch;
        d.mount.frame = notched->frame;
    } else if (d.placement == Placement::Pill && !in.screens.empty() && d.effective == Placement::Pill) {
        d.mount.kind = MountKind::Pill;
        d.mount.screen = in.screens.front();
    }

    // Compares placement, not effective, so hiding or showing the card is not a change of home. A
    // first run, with no earlier notch_found, counts as one.
    d.home_changed = !in.notch_found || in.placement != d.placement || *in.notch_found != d.notch_found;
    return d;
}

namespace {

struct Size {
    double base, height, pad, radius;
};

// Here n is the notch width and t its inset. The base width excludes the padding, which extent_for
// adds on both sides.
Size look_size(std::uint8_t look, std::uint8_t sub, double n, double t, double screen_height) {
    switch (look) {
    case 0:
        if (sub == 0)
            return {n, t, 6, 10};
        if (sub == 1)
            return {n + 44, t, 6, 11};
        return {n + 184, t, 6, 12};
    case 1: return {std::max(n + 184, 380.0), t + 30, 8, 18};
    case 2:
    case 3: return {std::max(n + 184, 420.0), t + 72, 10, 22};
    // Takes 60% of the screen height up to 440, but at least 160 below the inset: a screen 900
    // high gives 440, one 600 high gives 360.
    case 4: return {640, std::max(std::min(0.6 * screen_height, 440.0), t + 160), 14, 26};
    case 5: return {k_pill_width, k_pill_height, 0, 14};
    default: return {std::max(n + 184, 440.0), t + 96, 10, 22};
    }
}

} // namespace

Extent extent_for(std::uint8_t look, std::uint8_t sub, const NotchRect& notch, const Frame& screen) {
    const Size s = look_size(look, sub, notch.width, notch.top_inset, screen.height);
    // Leaves 48 of screen width free, yet never goes narrower than the notch itself. For look 1
    // with a notch at x 656, 200 wide and 32 deep on a screen 1512 wide, the base is 384, the
    // padded width 400, the left edge 556 and the height 62.
    const double inner = std::min(s.base, std::max(screen.width - 48, notch.width));
    const double width = inner + 2 * s.pad;
    double x = notch.x + notch.width / 2 - width / 2;
    // On a screen narrower than the panel the left edge wins, so the card's start stays visible.
    x = std::max(screen.x, std::min(x, screen.x + screen.width - width));
    return Extent{x, screen.top() - s.height, width, s.height, Shape{inner, s.height, s.pad, s.radius}};
}

Extent pill_extent(const ScreenInfo& screen) {
    const double centre = screen.frame.x + screen.frame.width / 2;
    // Measured from the top of the visible area, not of the frame, with a gap of 6 between them.
    return Extent{centre - k_pill_width / 2, screen.visible.top() - k_pill_height - 6, k_pill_width, k_pill_height,
                  Shape{k_pill_width, k_pill_height, 0, 14}};
}

// Revealing needs the pointer at the screen's top edge, within 160 of its centre; staying shown
// needs only a looser zone with 48 to spare around the pill. With the visible top at 875, the pill
// hides once y drops below 793.
PillMove pill_pointer(const ScreenInfo& screen, double x, double y, bool shown) {
    const Frame& f = screen.frame;
    const double top = f.top();
    const double centre = f.x + f.width / 2;
    const bool at_top = y >= top - 6 && y - 1 <= top && x >= f.x && x <= f.x + f.width && std::abs(x - centre) <= 160;
    const double left = centre - k_pill_width / 2;
    const double bottom = screen.visible.top() - 34;
    const bool in_zone = x >= left - 48 && y >= bottom - 48 && !(y > top);
    if (at_top && !shown)
        return PillMove::Reveal;
    if (shown && (!in_zone || x > left + k_pill_width + 48))
        return PillMove::Hide;
    return PillMove::Stay;
}

void PointerWatch::wake() {
    m_still = 0;
    m_reading = true;
}

bool PointerWatch::read(double x, double y) {
    const std::pair<double, double> at{x, y};
    // Counts repeats of the same position; a single change starts the count again. Once
    // k_rest_reads repeats are reached, read returns false until the pointer moves on and wake is
    // called.
    m_still = m_last == at ? m_still + 1 : 0;
    m_last = at;
    if (m_still >= k_rest_reads)
        m_reading = false;
    return m_reading;
}

bool PointerWatch::moved(double x, double y) const { return m_last != std::pair<double, double>{x, y}; }

double spring(double t) {
    if (t <= 0)
        return 0;
    // A critically damped step: it approaches 1 without overshooting. At 0.1 s it is about 0.65,
    // at 0.2 s about 0.93.
    return std::clamp(1 - (1 + 22 * t) * std::exp(-22 * t), 0.0, 1.0);
}

Extent interpolate(const Extent& a, const Extent& b, double p) {
    auto mix = [p](double from, double to) { return from + (to - from) * p; };
    return Extent{mix(a.x, b.x),
                  mix(a.y, b.y),
                  mix(a.width, b.width),
                  mix(a.height, b.height),
                  Shape{mix(a.shape.inner_width, b.shape.inner_width), mix(a.shape.inner_height, b.shape.inner_height),
                        mix(a.shape.pad, b.shape.pad), mix(a.shape.radius, b.shape.radius)}};
}

// The order of tests matters: a running morph is compared by its destination before the shown
// extent is considered, so a new request for the same target does not restart the movement.
MorphStart morph_start(bool visible, const std::optional<Extent>& shown, const std::optional<MorphNow>& running,
                       const Extent& target) {
    if (!visible || (!shown && !running))
        return MorphStart::Immediate;
    if (running && running->to == target)
        return MorphStart::ReplacePending;
    if (!running && shown == target)
        return MorphStart::SameLabels;
    return MorphStart::Start;
}

Extent morph_from(const std::optional<Extent>& shown, const std::optional<MorphNow>& running, double now) {
    // An interrupted morph starts again from its position at this moment, which avoids a jump; a
    // fade has no in-between shape, so its target is used.
    if (running)
        return running->fade ? running->to : interpolate(running->from, running->to, spring(now - running->started));
    return shown.value_or(Extent{});
}

std::optional<bool> ScrollGesture::feed(double now_ms, double delta_y, bool natural, bool stop) {
    // A first event, or one after a pause of k_quiet_ms, begins a new gesture. Within a gesture at
    // most one answer is given, so the tail of a long scroll cannot trigger a second.
    if (!m_last || now_ms - *m_last >= k_quiet_ms) {
        m_sum = 0;
        m_done = false;
    }
    m_last = now_ms;
    // The toolkit's vertical delta grows downwards; the card's sums grow upwards.
    m_sum -= delta_y;
    std::optional<bool> out;
    if (!m_done) {
        const double adjusted = natural ? m_sum : -m_sum;
        if (adjusted >= k_threshold)
            out = false;
        else if (adjusted <= -k_threshold)
            out = true;
        m_done = out.has_value();
    }
    // Handled after the threshold test, so the final event can still give an answer before the
    // gesture is forgotten.
    if (stop) {
        m_sum = 0;
        m_done = false;
        m_last.reset();
    }
    return out;
}

bool drag_gate(MountKind mount, PhaseKind phase) {
    return mount == MountKind::Notch && phase != PhaseKind::Off && phase != PhaseKind::Open;
}

DropSide card_side(double x, double width, bool can_ask) {
    if (x < width / 2)
        return DropSide::File;
    return can_ask ? DropSide::Ask : DropSide::File;
}

// Keeps the card open only when a drag ends inside it, edges included. A release without a drag
// closes it wherever it lands.
bool release_closes(const Extent& card, double x, double y, bool dragged) {
    if (x < card.x || x > card.x + card.width || y < card.y)
        return true;
    return !(dragged && y <= card.y + card.height);
}

std::vector<std::string> first_paths(std::vector<std::string> paths) {
    if (paths.size() > k_max_drop)
        paths.resize(k_max_drop);
    return paths;
}

// Changes the matching block in place and returns false only when no block has this id; a repeated
// action that changes nothing still returns true.
bool record_action(NotchContent& content, const std::string& id, Action action, std::int64_t now) {
    auto it = std::find_if(content.blocks.begin(), content.blocks.end(),
                           [&](const Slot& s) { return s.id && *s.id == id; });
    if (it == content.blocks.end())
        return false;
    Slot& block = *it;
    const std::int64_t offset = std::int64_t(content.tz_offset_min) * k_minute_ms;
    const std::int64_t local_end = block.end + offset;
    // Division truncates towards zero, so negative times are adjusted to round down: a local end
    // of -1 belongs to day -1, not day 0. Midnight is then the first local one after the block's
    // end, converted back to UTC, and it caps every extension.
    const std::int64_t day = local_end >= 0 ? local_end / k_day_ms : (local_end - k_day_ms + 1) / k_day_ms;
    const std::int64_t midnight = (day + 1) * k_day_ms - offset;
    switch (action) {
    case Action::Start:
        // A second start keeps the first time, and a second pause likewise, so the time away is
        // measured from the original pause.
        if (!block.started)
            block.started = now;
        break;
    case Action::More: block.end = std::min(block.end + 5 * k_minute_ms, midnight); break;
    case Action::Pause:
        if (!block.paused)
            block.paused = now;
        break;
    case Action::Resume:
        if (block.paused) {
            const std::int64_t away = std::max<std::int64_t>(now - *block.paused, 0);
            // Rounds up to whole minutes: 61 seconds away extends the end by 2 minutes. A clock
            // that was set back counts as no time away.
            const std::int64_t minutes = (away + k_minute_ms - 1) / k_minute_ms;
            block.paused.reset();
            block.end = std::min(block.end + minutes * k_minute_ms, midnight);
        }
        break;
    case Action::Done:
    case Action::Yes:
    case Action::Partly:
    case Action::Missed: block.answered = true; break;
    }
    return true;
}

Face make_face(const Clock& clock, const std::optional<Face>& previous, bool restart, bool reduce_motion,
               double now) {
    // The size test also protects the indexing below: without a restart, previous exists and has
    // one card for each digit.
    restart = restart || !previous || previous->clock.style != clock.style
              || previous->cards.size() != clock.digits.size() || previous->clock.split != clock.split;
    const CardColours colours = card_colours(restart ? clock : previous->clock);
    Face face{clock, {}};
    for (std::size_t i = 0; i < clock.digits.size(); ++i) {
        const char32_t glyph = clock.digits[i];
        if (!restart) {
            const FaceCard& before = previous->cards[i];
            // A card still turning to the same glyph is kept whole, since a new start time would
            // make it flip again from the beginning.
            if (before.glyph == glyph && before.flip && now - *before.flip < k_flip_s) {
                face.cards.push_back(before);
                continue;
            }
        }
        // After a restart cards turn from a blank, each starting k_flip_stagger_s after the one
        // before. Otherwise they turn from the previous glyph, and one whose glyph is unchanged
        // gets no flip.
        FaceCard card{colours, std::nullopt, glyph, restart ? U' ' : previous->cards[i].glyph};
        if (reduce_motion)
            card.flip.reset();
        else if (restart)
            card.flip = now + k_flip_stagger_s * double(i);
        else if (card.from != glyph)
            card.flip = now;
        face.cards.push_back(card);
    }
    return face;
}

bool face_moving(const std::optional<Face>& face, std::optional<double> celebration, double now) {
    if (celebration && now - *celebration < k_celebration_s)
        return true;
    if (!face)
        return false;
    return std::any_of(face->cards.begin(), face->cards.end(),
                       [now](const FaceCard& c) { return c.flip && now - *c.flip < k_flip_s; });
}

bool clock_changed(const std::optional<Clock>& shown, const std::optional<Clock>& current) {
    if (shown.has_value() != current.has_value())
        return true;
    // Both are empty here or both are present, so the comparison below can dereference them.
    if (!shown)
        return false;
    return shown->digits != current->digits || shown->not_started != current->not_started
           || shown->paused != current->paused || shown->style != current->style;
}

std::string accessible_name(const Text& text) {
    std::string out;
    for (const std::string* s : {&text.line, &text.value, &text.line2, &text.value2}) {
        if (s->empty())
            continue;
        // The name prefix goes before the first text that is not empty: "Maths", "12:00" and two
        // empty lines give "Wemi: Maths, 12:00".
        out += out.empty() ? "Wemi: " : ", ";
        out += *s;
    }
    return out.empty() ? std::string("Wemi") : out;
}

} // namespace notch
