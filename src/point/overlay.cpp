/*
 * Holds what the overlay shows: the covered monitor, the marks, the face, the caption and the
 * lasso. Calls change that state and flag it through `dirty`, `visible` and `timer` instead of
 * painting. tick() advances the fades and turns the timer off once nothing moves, and idle() hides
 * the overlay once nothing is left to show. Times are passed in, so all calls have to share one
 * clock.
 */
#include "point/overlay.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace point::overlay {

namespace {

bool drawable(const std::string& kind) {
    static constexpr std::array<std::string_view, 7> kinds = {"box", "arrow", "label", "circle", "bracket", "underline", "highlight"};
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

bool blank(const std::optional<std::string>& t) {
    return !t || std::all_of(t->begin(), t->end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

} // namespace

// The right and bottom edges lie outside, so a point on the border between two adjoining monitors
// belongs to just one of them.
bool contains(const Rect& r, const Pointer& p) { return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h; }

// Quick at first, then slowing: half of `k_mark_ms` gives 1 - 0.125 = 0.875. A negative age gives
// 0.
double reveal(double age) {
    double u = 1 - std::min(std::max(age, 0.0) / k_mark_ms, 1.0);
    return 1 - u * u * u;
}

Overlay::Overlay(Env env, double now) : m_env(std::move(env)) { m_s.born = now; }

void Overlay::cover(const Pointer& p) {
    if (m_s.covered.w > 0 && contains(m_s.covered, p))
        return;
    auto monitors = m_env.monitors ? m_env.monitors() : std::vector<Rect>{};
    for (const auto& m : monitors)
        if (contains(m, p)) {
            m_s.covered = m;
            m_s.dirty = true;
            return;
        }
}

void Overlay::idle() {
    // Lasso points count as content, so the overlay stays up until they are emptied.
    if (m_s.drawn.empty() && m_s.face == Face::Hidden && m_s.lasso_points.empty() && !m_s.catching) {
        m_s.visible = false;
        m_s.timer = false;
    }
}

void Overlay::lasso_reset() {
    m_s.lasso_points.clear();
    m_s.lasso_closed = false;
    m_s.dirty = true;
}

void Overlay::face(Face state, double now) {
    Face before = m_s.face;
    m_s.face = state;
    if (state != Face::Hidden) {
        // The fade of a caption set while the face was hidden may have run out unseen, so it
        // starts over when the face appears.
        if (before == Face::Hidden && m_s.caption && m_s.caption->alpha_to > 0) {
            m_s.caption->alpha_from = 0;
            m_s.caption->alpha_to = 1;
            m_s.caption->started = now;
        }
        // While marks are drawn the pointer does not choose the monitor, since moving to another
        // would leave them behind.
        if (m_s.drawn.empty())
            cover(m_s.pointer_at);
        show();
        m_s.timer = true;
    } else {
        m_s.caption.reset();
        m_s.dirty = true;
        idle();
    }
}

void Overlay::clear() {
    m_s.lasso_points.clear();
    m_s.lasso_closed = false;
    m_s.answered = false;
    m_s.park.reset();
    m_s.hover.reset();
    m_s.drawn.clear();
    m_s.dirty = true;
    idle();
}

void Overlay::hover(const std::optional<Rect>& box) {
    m_s.hover = box;
    m_s.dirty = true;
}

void Overlay::marks(const std::vector<MarkGeom>& list, bool dim, double now) {
    if (list.empty())
        return;
    if (dim)
        for (auto& d : m_s.drawn)
            d.faded = true;
    std::vector<MarkGeom> kept;
    for (const auto& m : list)
        if (drawable(m.kind))
            kept.push_back(m);
    if (kept.empty())
        return;
    m_s.answered = true;
    const Rect& r = kept.front().rect;
    // The centre of the first drawable mark chooses the monitor: a rect at 100,200 sized 40 by 20
    // gives 120,210.
    cover({r.x + r.w / 2, r.y + r.h / 2});
    for (auto& m : kept) {
        Drawn d;
        d.label = m.kind == "label" && !blank(m.text);
        d.mark = std::move(m);
        d.started = now;
        m_s.drawn.push_back(std::move(d));
    }
    show();
    m_s.timer = true;
}

void Overlay::follow() { m_s.park.reset(); }

void Overlay::caption(const std::optional<std::string>& text, caption::Tone tone, double now) {
    // The next fade starts from the present opacity, so a change in mid-fade does not jump.
    // Repeating the caption already showing does not restart it.
    double a = m_s.caption ? m_s.caption->alpha(now) : 0;
    if (!text) {
        if (m_s.caption && m_s.caption->alpha_to > 0) {
            m_s.caption->alpha_from = a;
            m_s.caption->alpha_to = 0;
            m_s.caption->started = now;
        }
    } else if (!(m_s.caption && m_s.caption->text == *text && m_s.caption->tone == tone && m_s.caption->alpha_to > 0)) {
        m_s.caption = caption::make_caption(*text, tone, a, now, m_env.measure);
    }
    m_s.dirty = true;
    if (m_s.face != Face::Hidden)
        m_s.timer = true;
}

void Overlay::face_at(const Pointer& p, double now) {
    (void)now;
    m_s.pointer_at = p;
    // A move of 36 across and 48 down is exactly 60 and releases the parked face; a shorter one
    // leaves it parked.
    if (m_s.park && std::hypot(p.x - m_s.park->parked_pointer.x, p.y - m_s.park->parked_pointer.y) < 60)
        return;
    m_s.park.reset();
    if (m_s.face != Face::Hidden) {
        if (m_s.drawn.empty())
            cover(p);
        m_s.dirty = true;
    }
}

void Overlay::catching(bool on) {
    m_s.catching = on;
    if (on) {
        if (m_s.drawn.empty())
            cover(m_s.pointer_at);
        show();
    } else {
        m_s.hover.reset();
        m_s.dirty = true;
        idle();
    }
}

void Overlay::face_near(const Rect& rect, double now) {
    Pointer c{rect.x + rect.w / 2, rect.y + rect.h / 2};
    if (!contains(m_s.covered, c))
        cover(c);
    bool visible = m_s.face != Face::Hidden;
    m_s.park = flight::make_park(rect, m_s.covered, visible, m_s.park, m_s.pointer_at, now);
    if (!visible)
        m_s.face = Face::Resting;
    show();
    m_s.timer = true;
}

void Overlay::lasso_down(const Pointer& p) {
    if (!m_s.catching)
        return;
    m_s.lasso_points = {p};
    m_s.lasso_closed = false;
    m_s.dirty = true;
}

void Overlay::lasso_drag(const Pointer& p) {
    if (!m_s.catching)
        return;
    // The distance is measured from the last kept point, so a slow drag still adds a point once
    // its small steps add up to 2.5.
    if (!m_s.lasso_points.empty()) {
        const Pointer& last = m_s.lasso_points.back();
        if (std::hypot(p.x - last.x, p.y - last.y) < 2.5)
            return;
    }
    m_s.lasso_points.push_back(p);
    m_s.dirty = true;
}

std::optional<std::vector<Pointer>> Overlay::lasso_up(const Pointer& p) {
    if (!m_s.catching)
        return std::nullopt;
    // The release point is kept however close it is, so a press and release in one place returns
    // two points.
    m_s.lasso_points.push_back(p);
    m_s.lasso_closed = true;
    m_s.dirty = true;
    return m_s.lasso_points;
}

bool Overlay::animating(double now) const {
    for (const auto& d : m_s.drawn)
        if (now - d.started < 360)
            return true;
    if (m_s.face == Face::Hidden)
        return false;
    if (m_s.face == Face::Listening || m_s.face == Face::Thinking || m_s.face == Face::Speaking)
        return true;
    if (m_s.park && now - m_s.park->started < m_s.park->duration_ms + 420 + 40)
        return true;
    return m_s.caption && now - m_s.caption->started < caption::k_fade_ms;
}

void Overlay::tick(double now) {
    if (m_s.caption && m_s.caption->alpha_to <= 0 && now - m_s.caption->started >= caption::k_fade_ms)
        m_s.caption.reset();
    bool moving = animating(now);
    for (auto& d : m_s.drawn)
        if (d.label)
            d.label_alpha = d.faded ? 0.35 : reveal(now - d.started);
    // Set on the last tick too, so the settled state is still flagged for painting when the timer
    // stops.
    m_s.dirty = true;
    if (!moving)
        m_s.timer = false;
}

// Tries right of `near`, then left, below and above. With `near` at x 1000 and 200 wide, a card
// 400 wide on a 1440 screen would end at 1256 + 400 = 1656 on the right, past 1428, so it goes
// left at 544.
Pointer card_place(const Rect& near, double w, double h, const std::vector<Rect>& monitors) {
    Pointer c{near.x + near.w / 2, near.y + near.h / 2};
    Rect screen{0, 0, 1440, 900};
    for (const auto& m : monitors)
        if (contains(m, c)) {
            screen = m;
            break;
        }
    double left = screen.x, top = screen.y, right = screen.x + screen.w, bottom = screen.y + screen.h;
    double min_x = left + 12, min_y = top + 36;
    // The bottom limit is applied last and wins for a tall card: 880 high on a 900 high screen at
    // y 0 gives 8, not 36.
    auto clamp_y = [&](double v) { return std::min(std::max(v, min_y), bottom - h - 12); };
    double x = near.x + near.w + 56;
    if (x + w <= right - 12)
        return {x, clamp_y(near.y)};
    x = near.x - 56 - w;
    if (x >= min_x)
        return {x, clamp_y(near.y)};
    x = std::min(std::max(near.x, min_x), right - w - 12);
    double y = near.y + near.h + 56;
    if (y + h <= bottom - 12)
        return {x, y};
    // The last resort has no fit test, and the clamp may move the card over `near`.
    return {x, clamp_y(near.y - 56 - h)};
}

} // namespace point::overlay
