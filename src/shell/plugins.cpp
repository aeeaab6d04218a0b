#include "shell/plugins.h"

#include "log.h"
#include "shell/plugins_state.h"
#include "shell/shell.h"
#include "util/files.h"

#include <fmt/format.h>


namespace shell {

namespace fs = std::filesystem;

namespace {
// The picked-folder list is a few lines per picked folder; anything far larger is not ours.
constexpr std::size_t k_picked_cap = 1 << 20;
} // namespace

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
    // Folders and files picked in earlier runs stay reachable. Only a dialog's answer writes this list
    // (pages cannot reach it); still, a damaged list costs its bad entries, never the start.
    util::FileRead saved = util::read_whole(p.app_data / permissions::k_picked_file, k_picked_cap);
    if (saved.kind == util::FileRead::Kind::Text) {
        auto picked = permissions::FsScope::parse_picked(saved.text);
        for (const auto& [path, recursive] : picked.entries)
            m_scope->add(path, recursive);
        if (picked.skipped > 0)
            tlog::warn("app_lib::shell", "skipped {} unreadable entries of the picked-folder list", picked.skipped);
    } else if (saved.kind != util::FileRead::Kind::Missing) {
        tlog::warn("app_lib::shell", "couldn't read the picked-folder list; starting without it");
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
    auto r = util::write_whole(m_shell.paths().app_data / permissions::k_picked_file, out.dump(2));
    if (!r.ok())
        tlog::warn("app_lib::shell", "couldn't keep the picked folders ({})", r.error());
}

bool Plugins::route(cmd::Call& call, cmd::Reply& reply) {
    if (!permissions::granted(call.name, call.caller)) {
        reply(cmd::fail(permissions::refusal(call.name, call.caller)));
        return true;
    }
    // A granted command that this shell does not provide is reported as not found by the caller.
    return m_table.dispatch(std::move(call), reply);
}


} // namespace shell
