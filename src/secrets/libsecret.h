// The keyring on Linux: the freedesktop Secret Service through libsecret. Each secret is one item of
// the default collection with the attributes service="Tuvora" and account=<name>.
#pragma once

#include "secrets.h"

#include <memory>

namespace secrets::libsecret {

// Connects lazily: nothing talks to D-Bus until the first read, store or delete.
std::unique_ptr<Backend> make_backend();

} // namespace secrets::libsecret
