// The calendar consent dialog over GTK: a warning message box with "Allow" and "Don't allow", made and
// answered on the main thread while the fetch waits on the blocking pool.
#pragma once

#include "ics.h"

#include <functional>
#include <memory>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace ics::gtk {

// The dialog's response ids.
inline constexpr int k_allow = 1;
inline constexpr int k_refuse = 2;

// The dialog the program shows. A test build answers from TUVORA_TEST_CONSENT_ANSWER when it is set
// ("allow" allows, anything else refuses) without showing anything.
std::shared_ptr<Consent> make_consent();

// Main thread only: shows the dialog for `host_key` and calls `done` once it is answered (true only for
// "Allow"; closing the dialog refuses). Answers the dialog so that tests can respond to it.
GtkWidget* show_consent(const std::string& host_key, std::function<void(bool)> done);

} // namespace ics::gtk
