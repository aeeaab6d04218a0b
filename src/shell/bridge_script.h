// The script every page gets before its own scripts run: the receiving end of channels and events,
// and the sending end of calls. Pages reach it as window.__TUVORA_IPC__ through web/src/shell only.
#pragma once

namespace shell {
extern const char* const k_bridge_script;
}
