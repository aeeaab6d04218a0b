// The point-and-ask runtime: the one shared state of the feature, the polling round that feeds the
// hold-key engine, the dispatch of its events to the card window and the overlay, the capture taken
// ahead of need, the capture grant, and the commands point_apply, point_status, point_record,
// point_capture and point_trace.
#pragma once

#include "app.h"
#include "commands.h"
#include "point/capture.h"
#include "point/hotkey.h"
#include "point/input.h"
#include "util/locked.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace point {

// The overlay's steps. They are called from any thread, fire-and-forget; an implementation posts its
// work to the main thread. Until the real overlay is installed a no-op stands.
class Overlay {
  public:
    virtual ~Overlay() = default;
    virtual void install() {}
    // Rounds the card window's corners once it is built (main thread).
    virtual void round_card() {}
    virtual void lasso_reset() {}
    virtual void follow() {}
    virtual void face(Face) {}
    virtual void catching(bool) {}
    virtual void face_near(const Rect&) {}
    virtual void face_at(const Pointer&) {}
    virtual void hover(const std::optional<Rect>&) {}
    virtual void clear() {}
    virtual void marks(const std::vector<MarkGeom>&, bool /*dim*/) {}
    // An absent text fades the caption out.
    virtual void caption(const std::optional<std::string>&, std::uint8_t /*tone*/) {}
    // The card window beside `near`: w or h of 0 or less hides it. Placement and focus are the
    // overlay's business because only it knows the monitors and the window levels.
    virtual void card(const Rect& /*near*/, double /*w*/, double /*h*/, bool /*focus*/) {}
    virtual void hide_card() {}
};

// The polling clock in whole milliseconds.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::uint64_t now() = 0;
};

// The monotonic clock in milliseconds since it was made.
std::shared_ptr<Clock> steady_clock();
// Input where none can be read (a Wayland session): nothing is ever held.
std::shared_ptr<InputSource> no_input();

struct Deps {
    std::shared_ptr<InputSource> input;
    std::shared_ptr<WindowSystem> windows;
    std::shared_ptr<TextRecognizer> recognizer;
    std::shared_ptr<Overlay> overlay;
    std::shared_ptr<Clock> clock;
    // Starts the read-ahead work; when empty, a detached thread named "wemi-point-read".
    std::function<void(std::function<void()>)> start_reader;
};

struct Shared {
    hotkey::Engine engine;
    std::deque<std::pair<std::uint64_t, Pointer>> trail;
    std::optional<std::vector<Pointer>> lasso;
    bool highlighted = false;
    std::uint32_t highlighted_id = 0;
    std::optional<std::uint64_t> grace; // on the polling clock
    std::uint64_t generation = 0;
    ShotPtr shot;
    bool enabled = true;
    bool paused = false;
    bool pointing = false;
    bool reading = false;
    bool captured = false;
};

inline constexpr std::size_t k_trail_limit = 1500;
inline constexpr std::uint64_t k_grace_ms = 6000;
inline constexpr const char* k_card = "wemi-point";
inline constexpr const char* k_not_running = "Point and ask is not running";
inline constexpr const char* k_not_granted =
    "Wemi only looks while you hold the keys for Point and ask, or while pointing is on";
inline constexpr const char* k_no_window = "There is no window under the pointer to look at";

// A gesture anchor in screen points before it is placed in a capture.
struct GestureAnchor {
    Pointer at;
    std::string said;
    std::optional<Rect> box;
};
std::pair<Pointer, std::vector<GestureAnchor>> anchors_for(const std::vector<std::pair<std::uint64_t, Pointer>>& trail,
                                                           const std::optional<std::vector<Pointer>>& lasso);
PointCapture package(const Shot& shot, const std::vector<GestureAnchor>& anchors, std::optional<std::string> close_up);

// The cleaned trace line with its time: CR and LF become spaces, at most 300 characters.
std::string trace_line(std::uint64_t epoch_ms, std::string_view line);
void trace(const std::filesystem::path& log_folder, std::string_view line, std::uint64_t epoch_ms);

class Runtime {
  public:
    explicit Runtime(Deps deps);

    // Fills the shared state and starts polling with `start_poller` (once; a second start does nothing).
    void start(App& app, const std::function<void(std::function<void()>)>& start_poller);
    // One polling round; answers how long to sleep before the next, in milliseconds.
    std::uint64_t poll_round(App& app);
    [[noreturn]] void poll(App& app);
    void handle(App& app, const std::string& action, hotkey::Event kind, double x, double y);
    void read_ahead(App& app, std::uint64_t generation, double x, double y);
    void lasso_done(App& app, std::vector<Pointer> points);

    struct Grant {
        std::vector<std::pair<std::uint64_t, Pointer>> trail;
        std::optional<std::vector<Pointer>> lasso;
        bool pointing = false;
    };
    enum class GrantOutcome { NotRunning, Refused, Allowed };
    std::pair<GrantOutcome, Grant> grant();
    // Present record and its shot.
    std::pair<bool, ShotPtr> held();

    // Sets paused and resets the engine; absent when not running. The guard clears paused.
    class Unpause {
      public:
        explicit Unpause(Runtime* r) : m_r(r) {}
        Unpause(Unpause&& o) noexcept : m_r(std::exchange(o.m_r, nullptr)) {}
        ~Unpause();
        Unpause(const Unpause&) = delete;
        Unpause& operator=(const Unpause&) = delete;
        Unpause& operator=(Unpause&&) = delete;

      private:
        Runtime* m_r;
    };
    std::optional<std::pair<Unpause, std::vector<hotkey::Fired>>> pause();

    void apply(App& app);
    // Ends the exchange: the gesture state is dropped (a latch announced off), the overlay cleared
    // and its face hidden, the card hidden.
    void end(App& app);
    PointStatus status(App& app);
    util::Result<PointCapture> capture(App& app);
    // Records one chord; blocking.
    std::pair<bool, std::string> record_keys();

    template <typename F> auto with(F&& f) { return m_shared.with(std::forward<F>(f)); }
    Deps& deps() { return m_deps; }

  private:
    void emit(App& app, const char* event, const nlohmann::ordered_json& payload);
    void start_reader(std::function<void()> fn);

    Deps m_deps;
    util::Locked<std::optional<Shared>> m_shared;
    std::optional<Pointer> m_followed; // polling thread only
};

void register_commands(cmd::Table& table, std::shared_ptr<Runtime> runtime);

} // namespace point
