/*
 * Turns held or latched keys, the pointer's path and a drawn loop into captures of the window
 * pointed at, and drives the overlay and the surface's events along the way. A polling thread
 * ticks the hotkey engine, passes its events to handle and follows the word under the pointer,
 * reader threads take a shot ahead of need, and commands ask for the capture, apply settings or
 * end the exchange. They meet in one optional Shared behind m_shared, empty until start has run.
 * Its state changes inside m_shared.with, while overlay calls, events and window reads happen
 * after it returns.
 */
#include "point/runtime.h"

#include "point/actions.h"
#include "point/caption.h"
#include "point/overlay.h"
#include "settings.h"
#include "util/text.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <thread>

namespace point {

namespace {

using Json = nlohmann::ordered_json;

bool some_holding(const hotkey::Engine& e) { return e.any_holding(); }
// Holding and latching both keep a gesture going. some_holding leaves the latch out, because grant
// and lasso_done must tell a hold in progress from pointing that is only latched.
bool active_of(const Shared& s) { return s.engine.any_holding() || s.engine.any_latched(); }

// Drops the path and the loop together but leaves the shot, the generation and the grace time,
// which the callers treat differently. Call it from inside m_shared.with.
void clear_gesture(Shared& s) {
    s.trail.clear();
    s.lasso.reset();
}

struct PointSettings {
    bool enabled = true;
    std::string actions;
    std::string chord;
};

// Anything other than "off" counts as enabled, so an unknown value leaves the feature on.
PointSettings read_settings(App& app) {
    auto s = settings::load(app);
    return {s.wemi_point != "off", s.wemi_point_actions, s.wemi_point_chord};
}

// Milliseconds since this object was made, unaffected by changes to the wall clock. Values compare
// only within one instance, which is why trail times, grace and shot age all come from
// m_deps.clock.
class Steady final : public Clock {
  public:
    std::uint64_t now() override {
        auto d = std::chrono::steady_clock::now() - m_start;
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    }

  private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

// Reports no keys beyond a default Input and a pointer fixed at 0,0, while still passing the
// caller's time through.
class NoInput final : public InputSource {
  public:
    Input read_input(std::uint64_t now, bool) override {
        Input in;
        in.now = now;
        return in;
    }
    Pointer pointer() override { return {}; }
};

} // namespace

std::shared_ptr<Clock> steady_clock() { return std::make_shared<Steady>(); }
std::shared_ptr<InputSource> no_input() { return std::make_shared<NoInput>(); }

// Only the overlay has a fallback here. The clock, input, windows and recognizer are used without
// a null check, so the caller must supply them.
Runtime::Runtime(Deps deps) : m_deps(std::move(deps)) {
    if (!m_deps.overlay)
        m_deps.overlay = std::make_shared<Overlay>();
}

// Runs fn through the injected hook when there is one, otherwise on a detached thread. Nothing
// joins that thread, so the Runtime that fn refers to must outlive it.
void Runtime::start_reader(std::function<void()> fn) {
    if (m_deps.start_reader) {
        m_deps.start_reader(std::move(fn));
        return;
    }
    try {
        std::thread t([fn = std::move(fn)] {
            // Linux allows 15 characters in a thread name, and this one uses all 15; a longer name
            // would be refused and not set.
            pthread_setname_np(pthread_self(), "wemi-point-read");
            fn();
        });
        t.detach();
    } catch (const std::system_error&) {
        // Dropped like any failed thread start: this gesture gets no capture ahead of need.
        m_shared.with([](std::optional<Shared>& s) {
            // read_ahead raised this flag before calling. Left up, it would turn away every later
            // read.
            if (s)
                s->reading = false;
        });
    }
}

// Lets polling resume when the guard goes out of scope, on early returns too. A guard without a
// Runtime does nothing.
Runtime::Unpause::~Unpause() {
    if (m_r)
        m_r->m_shared.with([](std::optional<Shared>& s) {
            if (s)
                s->paused = false;
        });
}

void Runtime::emit(App& app, const char* event, const Json& payload) { app.emit(event, payload, k_card); }

// Only the first call has an effect: it fills Shared, starts the poller and installs the overlay.
// Later calls find Shared present and return, so changed settings go through apply instead. The
// poller keeps references to this Runtime and to app, so both must live as long as it runs.
void Runtime::start(App& app, const std::function<void(std::function<void()>)>& start_poller) {
    auto st = read_settings(app);
    auto bindings = actions::bindings_of(st.actions, st.chord);
    bool fresh = m_shared.with([&](std::optional<Shared>& s) {
        if (s)
            return false;
        s.emplace();
        s->engine.set_bindings(bindings);
        s->enabled = st.enabled;
        return true;
    });
    if (!fresh)
        return;
    start_poller([this, &app] { poll(app); });
    m_deps.overlay->install();
}

// Does one step of polling and returns the milliseconds to wait before the next. The engine is
// ticked inside m_shared, its events are handled outside, and then, while a gesture is active and
// not yet captured, the word highlight, the read ahead and the face follow the pointer.
std::uint64_t Runtime::poll_round(App& app) {
    std::uint64_t now = m_deps.clock->now();
    bool active = m_shared.with([](std::optional<Shared>& s) { return s && active_of(*s); });
    Input in = m_deps.input->read_input(now, !active);
    Pointer ptr = m_deps.input->sampled_pointer();

    std::vector<hotkey::Fired> fired;
    bool ticked = false;
    bool captured = false;
    m_shared.with([&](std::optional<Shared>& s) {
        // The earlier value only chose how to read the input. From here on it means active after
        // this tick, and it stays false when ticking is skipped.
        active = false;
        if (!s || !s->enabled || s->paused)
            return;
        ticked = true;
        fired = s->engine.tick(in);
        if (active_of(*s)) {
            s->trail.emplace_back(now, ptr);
            // The oldest samples go first, so a long gesture keeps its most recent path.
            while (s->trail.size() > k_trail_limit)
                s->trail.pop_front();
            active = true;
        }
        captured = s->captured;
    });
    // handle enters m_shared itself, so the events are gathered inside the lock and handled after
    // it. A Start handled here has already dropped the old shot by the time the block below looks
    // at it.
    for (const auto& f : fired)
        handle(app, f.action, f.kind, ptr.x, ptr.y);

    if (active && !captured) {
        ShotPtr shot;
        bool highlighted = false;
        std::uint32_t highlighted_id = 0;
        std::uint64_t generation = 0;
        bool pointing = false;
        m_shared.with([&](std::optional<Shared>& s) {
            if (!s)
                return;
            // Copying the pointer keeps the shot alive for the word lookup below, even if another
            // thread replaces it meanwhile.
            shot = s->shot;
            highlighted = s->highlighted;
            highlighted_id = s->highlighted_id;
            generation = s->generation;
            pointing = s->pointing;
        });
        const Rect* f = shot ? &shot->frame : nullptr;
        bool inside = f && ptr.x >= f->x && ptr.y >= f->y && ptr.x < f->x + f->w && ptr.y < f->y + f->h;
        // During a plain hold the first shot serves wherever the pointer goes. When latched,
        // leaving the shot's frame falls through to the branch below, so that another window can
        // be read.
        if (shot && (!pointing || inside)) {
            auto word = word_at(*shot, ptr.x, ptr.y);
            // Overlay and surface are told only when the word changes, not on each 16 ms round
            // spent over the same one.
            if (word && !(highlighted && highlighted_id == word->id)) {
                m_shared.with([&](std::optional<Shared>& s) {
                    if (s) {
                        s->highlighted = true;
                        s->highlighted_id = word->id;
                    }
                });
                m_deps.overlay->hover(word->box);
                emit(app, "point://hover", word->text);
            } else if (!word && highlighted) {
                m_shared.with([&](std::optional<Shared>& s) {
                    if (s)
                        s->highlighted = false;
                });
                m_deps.overlay->hover(std::nullopt);
                emit(app, "point://hover", nullptr);
            }
        } else if (now % 500 < 20) {
            // The window lookup is limited to the first 20 ms of each half second: a round at 1510
            // passes, one at 1530 does not. With 16 ms between rounds that is usually one or two
            // tries. It also retries a read that was turned away because another was running.
            auto hit = m_deps.windows->window_at(ptr.x, ptr.y);
            if (hit && (!shot || hit->number != shot->number))
                read_ahead(app, generation, ptr.x, ptr.y);
        }
        shot.reset();
        // m_followed is used without m_shared, so it belongs to the polling thread. It spares the
        // overlay a call while the pointer rests and is forgotten once the gesture ends.
        if (!m_followed || !(*m_followed == ptr)) {
            m_deps.overlay->face_at(ptr);
            m_followed = ptr;
        }
    } else if (!active) {
        m_followed.reset();
    }

    // Not started, disabled or paused: only watch for a change, four times a second.
    if (!ticked)
        return 250;
    // A held modifier or extra mouse button may be the beginning of a chord, so the rate goes up
    // before anything has fired.
    if (in.cmd || in.opt || in.ctrl || in.fn || in.middle || in.back || in.forward || active)
        return 16;
    return 40;
}

// The loop has no exit, so start_poller has to give it a thread of its own.
void Runtime::poll(App& app) {
    pthread_setname_np(pthread_self(), "wemi-point");
    for (;;)
        std::this_thread::sleep_for(std::chrono::milliseconds(poll_round(app)));
}

// Applies one engine event to Shared and then shows it on the overlay and the surface. It enters
// m_shared, so call it from outside. Besides the poller, apply and point_record call it with the
// closing events of a reset engine.
void Runtime::handle(App& app, const std::string& action, hotkey::Event kind, double x, double y) {
    Overlay& o = *m_deps.overlay;
    std::uint64_t now = m_deps.clock->now();
    switch (kind) {
    case hotkey::Event::Start: {
        std::uint64_t generation = m_shared.with([](std::optional<Shared>& s) -> std::uint64_t {
            if (!s)
                return 0;
            // A hold that starts while latched continues the same gesture, so its path, shot and
            // generation stay.
            if (!s->pointing) {
                clear_gesture(*s);
                s->generation += 1;
                s->shot.reset();
                s->highlighted = false;
            }
            // A grace time left from the previous release must not grant a capture for this new
            // hold.
            s->grace.reset();
            s->captured = false;
            return s->generation;
        });
        o.lasso_reset();
        o.follow();
        o.face(Face::Listening);
        o.catching(true);
        read_ahead(app, generation, x, y);
        emit(app, "point://hold-start", HoldStart{x, y, action}.to_json());
        break;
    }
    case hotkey::Event::End: {
        struct Seen {
            bool present = false;
            bool captured = false;
            bool pointing = false;
            std::optional<Rect> lasso_box;
        };
        Seen seen = m_shared.with([&](std::optional<Shared>& s) {
            Seen out;
            if (!s)
                return out;
            out.present = true;
            // A capture already made during the hold has used up this gesture, so its release
            // opens no grace time. Otherwise the surface has k_grace_ms from now to ask for one.
            out.captured = std::exchange(s->captured, false);
            if (out.captured)
                s->grace.reset();
            else
                s->grace = now + k_grace_ms;
            out.pointing = s->pointing;
            if (s->lasso && !s->lasso->empty()) {
                double minx = std::numeric_limits<double>::infinity(), miny = minx;
                double maxx = -minx, maxy = -minx;
                for (const auto& p : *s->lasso) {
                    minx = std::min(minx, p.x);
                    miny = std::min(miny, p.y);
                    maxx = std::max(maxx, p.x);
                    maxy = std::max(maxy, p.y);
                }
                // The loop's bounding box: points 10,20 and 60,50 give x 10, y 20, w 50, h 30.
                out.lasso_box = Rect{minx, miny, std::max(maxx - minx, 0.0), std::max(maxy - miny, 0.0)};
            }
            return out;
        });
        if (!seen.present) {
            o.catching(false);
            o.lasso_reset();
            o.face(Face::Thinking);
        } else {
            // While latched the gesture outlives this hold, so the overlay keeps catching and the
            // drawn loop stays.
            if (!seen.pointing) {
                o.catching(false);
                o.lasso_reset();
            }
            // After a capture during the hold the face is left as it is, since the answer may
            // already be changing it.
            if (!seen.captured) {
                o.face(Face::Thinking);
                if (seen.lasso_box)
                    o.face_near(*seen.lasso_box);
            }
        }
        emit(app, "point://hold-end", nullptr);
        break;
    }
    case hotkey::Event::Cancel: {
        bool pointing = m_shared.with([](std::optional<Shared>& s) {
            if (!s)
                return false;
            s->grace.reset();
            s->captured = false;
            clear_gesture(*s);
            return s->pointing;
        });
        // With a latch still on, cancelling one hold must not take the overlay away from the
        // pointing that goes on.
        if (!pointing) {
            o.catching(false);
            o.lasso_reset();
            o.face(Face::Hidden);
        }
        emit(app, "point://hold-cancel", nullptr);
        break;
    }
    case hotkey::Event::LatchOn: {
        std::uint64_t generation = m_shared.with([](std::optional<Shared>& s) -> std::uint64_t {
            if (!s)
                return 0;
            s->pointing = true;
            clear_gesture(*s);
            // A read still running for the earlier hold carries the old number, say 4 against 5
            // now, and its shot is thrown away when it ends.
            s->generation += 1;
            s->shot.reset();
            return s->generation;
        });
        o.follow();
        o.face(Face::Listening);
        o.catching(true);
        read_ahead(app, generation, x, y);
        emit(app, "point://latch", true);
        break;
    }
    case hotkey::Event::LatchOff:
        // Dropping the grace time as well means that nothing can be captured from this gesture
        // once the latch is off.
        m_shared.with([](std::optional<Shared>& s) {
            if (!s)
                return;
            s->pointing = false;
            s->grace.reset();
            clear_gesture(*s);
            s->shot.reset();
            s->highlighted = false;
        });
        o.catching(false);
        o.face(Face::Hidden);
        emit(app, "point://latch", false);
        break;
    }
}

// Shoots the window under the point in the background, so that hovering has words and capture can
// often answer without waiting. Without screen access, or while another read runs, it does
// nothing.
void Runtime::read_ahead(App&, std::uint64_t generation, double x, double y) {
    if (!m_deps.windows->screen_access())
        return;
    // Testing and raising the flag in one step keeps two callers from both starting a read.
    bool go = m_shared.with([](std::optional<Shared>& s) {
        if (!s || s->reading)
            return false;
        s->reading = true;
        return true;
    });
    if (!go)
        return;
    start_reader([this, generation, x, y] {
        ShotPtr shot;
        if (auto hit = m_deps.windows->window_at(x, y)) {
            auto taken = shoot(*m_deps.windows, *m_deps.recognizer, *hit);
            if (taken.ok()) {
                auto s = std::make_shared<Shot>(std::move(taken).value());
                // Stamped after the shoot, so the time spent on it does not count towards the age
                // capture checks.
                s->taken = m_deps.clock->now();
                shot = std::move(s);
            }
        }
        m_shared.with([&](std::optional<Shared>& s) {
            if (!s)
                return;
            // Lowered whatever came of the read, stale or failed, or no later read could start.
            s->reading = false;
            // The gesture may have ended or been replaced while the shot was taken. For a current
            // one, a read that found no window or failed stores null here, in place of any shot
            // kept before.
            if (generation == s->generation && (some_holding(s->engine) || s->pointing))
                s->shot = std::move(shot);
        });
    });
}

// Keeps a finished loop only while a key is held or the latch is on, and announces it only then. A
// loop that arrives later is dropped.
void Runtime::lasso_done(App& app, std::vector<Pointer> points) {
    std::uint64_t now = m_deps.clock->now();
    bool kept = m_shared.with([&](std::optional<Shared>& s) {
        if (!s)
            return false;
        if (some_holding(s->engine)) {
            s->lasso = std::move(points);
            // Grants otherwise wait for the release. This opens the grace time early, so a loop
            // can be captured while the key is still down.
            if (!s->pointing)
                s->grace = now + k_grace_ms;
            return true;
        }
        if (s->pointing) {
            s->lasso = std::move(points);
            return true;
        }
        return false;
    });
    if (kept)
        emit(app, "point://circled", nullptr);
}

// Decides whether a capture may happen and hands over the gesture's path and loop. While latched
// it may be repeated; otherwise it takes an open grace time and uses it up, so one release or loop
// allows one capture. Path and loop are moved out, so the next grant sees only what came after.
std::pair<Runtime::GrantOutcome, Runtime::Grant> Runtime::grant() {
    std::uint64_t now = m_deps.clock->now();
    return m_shared.with([&](std::optional<Shared>& s) -> std::pair<GrantOutcome, Grant> {
        if (!s)
            return {GrantOutcome::NotRunning, {}};
        if (!s->pointing) {
            // The last millisecond still counts: with grace at 5000, a request at 5000 passes and
            // one at 5001 is refused.
            if (!s->grace || now > *s->grace)
                return {GrantOutcome::Refused, {}};
            s->grace.reset();
        }
        // Tells poll_round to stop highlighting and the coming End not to open another grace time.
        if (some_holding(s->engine))
            s->captured = true;
        Grant g;
        g.trail.assign(s->trail.begin(), s->trail.end());
        s->trail.clear();
        g.lasso = std::exchange(s->lasso, std::nullopt);
        g.pointing = s->pointing;
        return {GrantOutcome::Allowed, std::move(g)};
    });
}

// The flag separates a runtime that has not started from one that merely has no shot.
std::pair<bool, ShotPtr> Runtime::held() {
    return m_shared.with([](std::optional<Shared>& s) { return std::pair<bool, ShotPtr>(s.has_value(), s ? s->shot : nullptr); });
}

// Stops ticking until the returned guard is destroyed. The engine is reset, and its closing events
// go to the caller, who must pass them to handle so that overlay and surface see the hold end.
std::optional<std::pair<Runtime::Unpause, std::vector<hotkey::Fired>>> Runtime::pause() {
    auto events = m_shared.with([](std::optional<Shared>& s) -> std::optional<std::vector<hotkey::Fired>> {
        if (!s)
            return std::nullopt;
        s->paused = true;
        return s->engine.reset();
    });
    if (!events)
        return std::nullopt;
    return std::make_pair(Unpause(this), std::move(*events));
}

// Loads changed settings into a running engine. Before start it changes no shared state, but still
// hides the face.
void Runtime::apply(App& app) {
    auto st = read_settings(app);
    auto bindings = actions::bindings_of(st.actions, st.chord);
    auto events = m_shared.with([&](std::optional<Shared>& s) {
        std::vector<hotkey::Fired> ev;
        if (!s)
            return ev;
        // Reset comes before the new bindings, so the closing events belong to the actions that
        // were held under the old ones.
        ev = s->engine.reset();
        s->enabled = st.enabled;
        s->engine.set_bindings(bindings);
        // Cleared before the events are handled, so that handle takes the overlay down instead of
        // keeping it for a latch.
        s->pointing = false;
        s->grace.reset();
        s->trail.clear();
        return ev;
    });
    Pointer p = m_deps.input->pointer();
    for (const auto& f : events)
        handle(app, f.action, f.kind, p.x, p.y);
    m_deps.overlay->face(Face::Hidden);
}

// Closes the exchange from the surface's side. As the engine's events are discarded, the end of a
// latch has to be announced separately below.
void Runtime::end(App& app) {
    bool was_pointing = m_shared.with([](std::optional<Shared>& s) {
        if (!s)
            return false;
        bool pointing = s->pointing;
        // The engine's closing events are not announced: the exchange is over.
        (void)s->engine.reset();
        s->pointing = false;
        s->grace.reset();
        clear_gesture(*s);
        s->highlighted = false;
        s->shot.reset();
        return pointing;
    });
    if (was_pointing)
        emit(app, "point://latch", false);
    m_deps.overlay->clear();
    m_deps.overlay->face(Face::Hidden);
    m_deps.overlay->hide_card();
}

PointStatus Runtime::status(App& app) {
    auto st = read_settings(app);
    return {st.enabled, m_deps.windows->screen_access(), actions::ask_keys_of(st.actions, st.chord)};
}

// Shoots the window at the gesture's point, or reuses the shot read ahead, and packs it with the
// anchors. Screen access is checked before grant, so a refusal there does not use up the grace
// time; a failure after grant has already spent it.
util::Result<PointCapture> Runtime::capture(App&) {
    if (!m_deps.windows->screen_access())
        return util::err(k_wayland);
    auto [outcome, g] = grant();
    if (outcome != GrantOutcome::Allowed)
        return util::err(k_not_granted);
    auto [pointer, anchors] = anchors_for(g.trail, g.lasso);
    // No path and no loop, as with a second request while latched and no new samples, so the
    // pointer's present position stands in.
    if (g.trail.empty() && !g.lasso)
        pointer = m_deps.input->pointer();
    ShotPtr held_shot = held().second;
    auto hit = m_deps.windows->window_at(pointer.x, pointer.y);
    if (!hit)
        return util::err(k_no_window);
    ShotPtr shot;
    std::uint64_t now = m_deps.clock->now();
    // Latched pointing can go on while the window's content changes, so a shot is good for 4
    // seconds there and for 30 after a plain hold.
    std::uint64_t limit = g.pointing ? 4000 : 30000;
    // The number must match, since the gesture may have ended over another window than the one
    // read ahead. Taking the smaller time keeps the unsigned difference from wrapping: taken 5000
    // and now 4990 give an age of 0.
    if (held_shot && held_shot->number == hit->number && now - std::min(now, held_shot->taken) < limit)
        shot = held_shot;
    else {
        auto taken = shoot(*m_deps.windows, *m_deps.recognizer, *hit);
        if (!taken.ok())
            return std::move(taken).take_error();
        auto s = std::make_shared<Shot>(std::move(taken).value());
        s->taken = m_deps.clock->now();
        shot = std::move(s);
    }
    return package(*shot, anchors, close_up(*shot, pointer.x, pointer.y));
}

// Samples the input every 16 ms until the recorder reports a result. The text is the recorded
// keys, or the message when the flag is set. The engine should be paused meanwhile, or the chord
// being recorded could fire.
std::pair<bool, std::string> Runtime::record_keys() {
    using namespace std::chrono;
    auto began = steady_clock::now();
    auto elapsed = [&] { return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now() - began).count()); };
    actions::Recorder rec;
    actions::Recorder::Result result;
    for (;;) {
        std::uint64_t t = elapsed();
        Input in = m_deps.input->read_input(t, false);
        // Only a key pressed since recording began counts: at 200 ms in, one pressed 50 ms ago
        // does and one pressed 900 ms ago does not.
        bool typed = in.last_key_ago && *in.last_key_ago < t;
        if (auto done = rec.feed(in, typed)) {
            result = *done;
            break;
        }
        std::this_thread::sleep_for(milliseconds(16));
    }
    auto known = steady_clock::now();
    // Waits up to 1.5 seconds for the keys to be let go. The caller's pause ends soon after this
    // returns, and keys still down could then be taken for a new hold.
    while (steady_clock::now() - known < milliseconds(1500)) {
        if (m_deps.input->read_input(elapsed(), false).keys().empty())
            break;
        std::this_thread::sleep_for(milliseconds(16));
    }
    return {result.error, result.text};
}

// Finds the point a gesture meant and the places worth marking, in screen points. A loop wins over
// the path. Otherwise the path gives its last position first, then up to three places where the
// pointer rested, oldest first.
std::pair<Pointer, std::vector<GestureAnchor>> anchors_for(const std::vector<std::pair<std::uint64_t, Pointer>>& trail,
                                                           const std::optional<std::vector<Pointer>>& lasso) {
    if (lasso && !lasso->empty()) {
        double inf = std::numeric_limits<double>::infinity();
        double minx = inf, miny = inf, maxx = -inf, maxy = -inf;
        for (const auto& p : *lasso) {
            // A NaN coordinate is left out of the box on its own axis, while the point's other
            // coordinate still counts.
            if (!std::isnan(p.x)) {
                minx = std::min(minx, p.x);
                maxx = std::max(maxx, p.x);
            }
            if (!std::isnan(p.y)) {
                miny = std::min(miny, p.y);
                maxy = std::max(maxy, p.y);
            }
        }
        double w = std::max(maxx - minx, 0.0);
        double h = std::max(maxy - miny, 0.0);
        Pointer c{minx + w / 2, miny + h / 2};
        // A tiny loop is a click: 100,100 to 104,103 is 4 by 3 and gives "clicked" at 102,101.5.
        // Reaching 8 on either side makes it "circled".
        if (w < 8 && h < 8)
            return {c, {{c, "clicked", std::nullopt}}};
        return {c, {{c, "circled", Rect{minx, miny, w, h}}}};
    }
    if (trail.empty())
        return {Pointer{}, {}};
    std::vector<GestureAnchor> list;
    std::size_t i = 0;
    while (i < trail.size()) {
        const auto& first = trail[i];
        std::size_t j = i + 1;
        double sx = first.second.x, sy = first.second.y;
        // Distance is measured from the run's first sample, not the previous one, so a slow drift
        // ends the run once it is more than 14 points away.
        while (j < trail.size() &&
               std::hypot(trail[j].second.x - first.second.x, trail[j].second.y - first.second.y) <= 14.0) {
            sx += trail[j].second.x;
            sy += trail[j].second.y;
            ++j;
        }
        // Times are unsigned, so a clock that stepped back gives 0 instead of a huge span. A run
        // must last 320 ms to count as a rest, and its place is the mean of its samples.
        std::uint64_t span = trail[j - 1].first >= first.first ? trail[j - 1].first - first.first : 0;
        if (span >= 320) {
            double n = static_cast<double>(j - i);
            list.push_back({{sx / n, sy / n}, "rested", std::nullopt});
        }
        i = j;
    }
    Pointer last = trail.back().second;
    // A rest within 28 points of the final position is the same place, and "end" already stands
    // for it.
    if (!list.empty() && std::hypot(list.back().at.x - last.x, list.back().at.y - last.y) <= 28.0)
        list.pop_back();
    list.push_back({last, "end", std::nullopt});
    // With rests A, B, C, D and end E, the oldest goes and B, C, D, E remain. The rotation then
    // puts E in front: E, B, C, D.
    if (list.size() > 4)
        list.erase(list.begin(), list.end() - 4);
    std::rotate(list.begin(), list.end() - 1, list.end());
    return {last, list};
}

// Converts anchors from screen points to the shot's pixels and joins them with its words and
// image. With a window at 100,50 sized 800 by 600 and an image of 1600 by 1200, the scale is 2 and
// the screen point 300,150 becomes 400,200.
PointCapture package(const Shot& shot, const std::vector<GestureAnchor>& anchors, std::optional<std::string> close_up) {
    PointCapture out;
    const Rect& f = shot.frame;
    // The lower bound of 1 avoids dividing by zero for a window without width or height.
    double sx = shot.image_size.w / std::max(f.w, 1.0);
    double sy = shot.image_size.h / std::max(f.h, 1.0);
    for (const auto& a : anchors) {
        // Anchors outside the window are dropped; its right and bottom edges already count as
        // outside. Ids are given after this test, so they run from 1 without gaps.
        if (!(a.at.x >= f.x && a.at.y >= f.y && a.at.x < f.x + f.w && a.at.y < f.y + f.h))
            continue;
        Anchor kept;
        kept.id = static_cast<std::uint32_t>(out.anchors.size() + 1);
        kept.x = (a.at.x - f.x) * sx;
        kept.y = (a.at.y - f.y) * sy;
        kept.said = a.said;
        if (a.box) {
            const Rect& r = *a.box;
            // Only the anchor's centre was tested, so a box may reach beyond the image, with
            // negative positions too. It is not cut to fit.
            double x = (r.x - f.x) * sx;
            double y = (r.y - f.y) * sy;
            kept.box = Rect{x, y, (r.x + r.w - f.x) * sx - x, (r.y + r.h - f.y) * sy - y};
        }
        out.anchors.push_back(std::move(kept));
    }
    out.image = shot.image;
    out.words = shot.words;
    out.app = shot.app;
    out.frame = Frame{f, shot.image_size};
    out.close_up = std::move(close_up);
    return out;
}

// Line breaks become spaces so that one call stays one line in the log, and the text is cut to its
// first 300 characters. Time 1000 with "a b" gives "1000 a b" and a line end.
std::string trace_line(std::uint64_t epoch_ms, std::string_view line) {
    std::string cleaned(line);
    for (char& c : cleaned)
        if (c == '\n' || c == '\r')
            c = ' ';
    return std::to_string(epoch_ms) + " " + std::string(util::first_chars(cleaned, 300)) + "\n";
}

// Appends one line to the log and gives up quietly when the folder cannot be made, so tracing
// cannot fail the command that asked for it.
void trace(const std::filesystem::path& folder, std::string_view line, std::uint64_t epoch_ms) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return;
    auto log = folder / "point.log";
    auto size = std::filesystem::file_size(log, ec);
    // Past 256 KiB the log replaces the previous old one, so at most two files are kept. A missing
    // log sets the error code and skips this.
    if (!ec && size > 262'144)
        std::filesystem::rename(log, folder / "point.old.log", ec);
    std::ofstream out(log, std::ios::app | std::ios::binary);
    out << trace_line(epoch_ms, line);
}

// Each handler that needs the runtime holds a shared pointer to it, so the table keeps it alive.
// Arguments are read before anything is changed, so a bad one leaves the overlay as it was.
void register_commands(cmd::Table& table, std::shared_ptr<Runtime> runtime) {
    table.add("point_apply", cmd::Mode::Sync, [runtime](const cmd::Args& a) {
        runtime->apply(a.app());
        return cmd::ok();
    });
    table.add("point_status", cmd::Mode::Sync,
              [runtime](const cmd::Args& a) { return cmd::ok(runtime->status(a.app()).to_json()); });
    table.add("point_trace", cmd::Mode::Sync, [](const cmd::Args& a) {
        auto line = a.req<std::string>("line");
        if (!line.ok())
            return cmd::Outcome(std::move(line).take_error());
        using namespace std::chrono;
        auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
        // A system clock set before 1970 gives a negative count, which would turn into a huge
        // number as unsigned.
        trace(a.app().paths().app_log, line.value(), ms < 0 ? 0 : static_cast<std::uint64_t>(ms));
        return cmd::ok();
    });
    table.add("point_capture", cmd::Mode::Blocking, [runtime](const cmd::Args& a) -> cmd::Outcome {
        auto r = runtime->capture(a.app());
        if (!r.ok())
            return cmd::fail(r.error());
        return cmd::ok(r.value().to_json());
    });
    table.add("point_caption", cmd::Mode::Sync, [runtime](const cmd::Args& a) -> cmd::Outcome {
        auto text = a.opt<std::string>("text");
        if (!text.ok())
            return std::move(text).take_error();
        auto tone = a.req<std::string>("tone");
        if (!tone.ok())
            return std::move(tone).take_error();
        std::optional<std::string> words;
        if (text.value()) {
            // Text that collapses to nothing is treated like absent text, so the overlay is not
            // given an empty caption.
            words = caption::collapse(*text.value());
            if (words->empty())
                words.reset();
        }
        runtime->deps().overlay->caption(words, caption::tone_of(tone.value()));
        return cmd::ok();
    });
    table.add("point_card", cmd::Mode::Sync, [runtime](const cmd::Args& a) -> cmd::Outcome {
        auto near = a.req<Rect>("near");
        if (!near.ok())
            return std::move(near).take_error();
        auto w = a.req<double>("w");
        if (!w.ok())
            return std::move(w).take_error();
        auto h = a.req<double>("h");
        if (!h.ok())
            return std::move(h).take_error();
        auto focus = a.req<bool>("focus");
        if (!focus.ok())
            return std::move(focus).take_error();
        // A width or height of zero or less is the way to hide the card. The other arguments must
        // still be present and valid.
        if (w.value() <= 0 || h.value() <= 0)
            runtime->deps().overlay->hide_card();
        else
            runtime->deps().overlay->card(near.value(), w.value(), h.value(), focus.value());
        return cmd::ok();
    });
    table.add("point_end", cmd::Mode::Sync, [runtime](const cmd::Args& a) {
        runtime->end(a.app());
        return cmd::ok();
    });
    table.add("point_face_near", cmd::Mode::Sync, [runtime](const cmd::Args& a) -> cmd::Outcome {
        auto near = a.req<Rect>("near");
        if (!near.ok())
            return std::move(near).take_error();
        runtime->deps().overlay->face_near(near.value());
        return cmd::ok();
    });
    table.add("point_face", cmd::Mode::Sync, [runtime](const cmd::Args& a) -> cmd::Outcome {
        auto raw = a.req<cmd::Json>("state");
        if (!raw.ok())
            return std::move(raw).take_error();
        auto state = face_from_json(raw.value());
        if (!state.ok())
            return a.invalid("state", state.error());
        auto level = a.opt<double>("level");
        if (!level.ok())
            return std::move(level).take_error();
        runtime->deps().overlay->face(state.value());
        if (level.value()) {
            // NaN would pass through clamp and has no defined conversion to unsigned, so it
            // becomes 0. The level is stored in thousandths: 0.4567 gives 456, and anything above
            // 1 gives 1000.
            double v = std::isnan(*level.value()) ? 0 : std::clamp(*level.value(), 0.0, 1.0);
            overlay::LEVEL.store(static_cast<unsigned>(std::floor(v * 1000)), std::memory_order_relaxed);
        }
        return cmd::ok();
    });
    table.add("point_clear", cmd::Mode::Sync, [runtime](const cmd::Args&) {
        runtime->deps().overlay->clear();
        return cmd::ok();
    });
    table.add("point_marks", cmd::Mode::Sync, [runtime](const cmd::Args& a) -> cmd::Outcome {
        auto marks = a.req<std::vector<MarkGeom>>("marks");
        if (!marks.ok())
            return std::move(marks).take_error();
        auto dim = a.req<bool>("dim");
        if (!dim.ok())
            return std::move(dim).take_error();
        runtime->deps().overlay->marks(marks.value(), dim.value());
        return cmd::ok();
    });
    table.add("point_record", cmd::Mode::Blocking, [runtime](const cmd::Args& a) -> cmd::Outcome {
        // This value holds the guard, so polling stays paused until the handler returns, through
        // the wait for the keys to be released.
        auto paused = runtime->pause();
        if (!paused)
            return cmd::fail(k_not_running);
        Pointer p = runtime->deps().input->pointer();
        // Closes any gesture that was under way before recording starts, since the paused poller
        // will not deliver these events.
        for (const auto& f : paused->second)
            runtime->handle(a.app(), f.action, f.kind, p.x, p.y);
        auto [error, text] = runtime->record_keys();
        if (error)
            return cmd::fail(text);
        return cmd::ok(text);
    });
}

} // namespace point
