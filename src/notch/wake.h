// The end of a system sleep, as the login manager announces it on the system bus: its PrepareForSleep
// signal with false. Only the signal's true sender counts, the current owner of the login manager's bus
// name; the same signal from any other connection (sent to everyone or straight to us) is ignored.
// Without a system bus, or without a login manager on it, nothing is ever reported.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace notch {

// Whether a PrepareForSleep signal from `sender` with the arguments of type `signature` and the value
// `starting` (the sleep begins) reports a wake from the login manager whose unique name is `manager`.
bool is_wake(const std::string& sender, const std::string& manager, const std::string& signature,
             bool starting);

class WakeWatch {
  public:
    // Connects to the system bus (DBUS_SYSTEM_BUS_ADDRESS when set) without blocking; `on_wake` runs on
    // the thread-default main context of the caller, once per wake.
    explicit WakeWatch(std::function<void()> on_wake);
    ~WakeWatch();
    WakeWatch(const WakeWatch&) = delete;
    WakeWatch& operator=(const WakeWatch&) = delete;

    // The bus has not answered yet.
    bool connecting() const;
    // Connected and subscribed.
    bool listening() const;
    // Our own unique name on the bus, once connected.
    std::string name() const;
    // The login manager's unique name while it is on the bus, else empty.
    std::string manager() const;

    struct State;

  private:
    std::shared_ptr<State> m_state;
};

} // namespace notch
