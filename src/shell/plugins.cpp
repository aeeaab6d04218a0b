#include "shell/plugins.h"

#include "log.h"
#include "shell/plugins_state.h"
#include "shell/shell.h"
#include "util/files.h"

#include <fmt/format.h>

#include <fstream>

namespace shell {

namespace fs = std::filesystem;

const char* const k_link_interception_script = R"JS((() => {
  document.addEventListener("click", (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const a = e.composedPath().find((el) => el instanceof HTMLAnchorElement && el.href);
    if (!a) return;
    let url;
    try { url = new URL(a.href, location.href); } catch { return; }
    if (a.target !== "_blank" && !e.ctrlKey && !e.shiftKey) return;
    if (!["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) return;
    e.preventDefault();
    if (window.__TUVORA_IPC__) window.__TUVORA_IPC__.invoke("plugin:opener|open_url", { url: url.href }).catch(() => {});
  });
})();)JS";

Plugins::Plugins(Shell& shell, std::shared_ptr<window::Opener> opener)
    : m_shell(shell), m_opener(std::move(opener)), m_state(std::make_shared<State>()) {
    const Paths& p = shell.paths();
    m_scope = std::make_unique<permissions::FsScope>(p.app_data, p.app_config,
                                                     p.documents.value_or(p.home / "Documents"));
    // Folders and files picked in earlier runs stay reachable.
    std::ifstream in(p.app_data / k_persisted_scope_file);
    if (in) {
        auto saved = nlohmann::ordered_json::parse(in, nullptr, false);
        if (saved.is_array())
            for (const auto& e : saved)
                if (e.is_object() && e.value("path", nlohmann::ordered_json()).is_string())
                    m_scope->add(e["path"].get<std::string>(), e.value("recursive", false));
    }
    register_fs();
    register_store();
    register_ui();
    register_updater();
}

Plugins::~Plugins() = default;

void Plugins::persist_scope() {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& [path, recursive] : m_scope->additions())
        out.push_back({{"path", path}, {"recursive", recursive}});
    std::error_code ec;
    std::filesystem::create_directories(m_shell.paths().app_data, ec);
    auto r = util::write_whole(m_shell.paths().app_data / k_persisted_scope_file, out.dump(2));
    if (!r.ok())
        tlog::warn("app_lib::shell", "couldn't keep the picked folders ({})", r.error());
}

bool Plugins::route(cmd::Call& call, cmd::Reply& reply) {
    if (!permissions::granted(call.name, call.caller)) {
        reply(cmd::fail(fmt::format("{} not allowed on window \"{}\"", call.name, call.caller)));
        return true;
    }
    // A granted command that this shell does not provide is reported as not found by the caller.
    return m_table.dispatch(std::move(call), reply);
}


} // namespace shell
