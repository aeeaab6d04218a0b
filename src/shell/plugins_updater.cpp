// The updater plug-in: its commands come from the updater module; the shell supplies the resource
// ids (shared with open files and stores, so one close command serves them all) and the settings of
// the built-in configuration.
#include "shell/plugins.h"
#include "shell/plugins_state.h"
#include "shell/shell.h"
#include "updater/updater.h"

namespace shell {

void Plugins::register_updater() {
    auto state = m_state;
    m_updates = std::make_shared<updater::Handles>(
        [state] { return state->res.with([](State::Resources& r) { return r.next++; }); });
    updater::PluginContext context;
    context.handles = m_updates;
    context.settings = [section = m_shell.context().config.updater] { return updater::Settings::from_config(section); };
    updater::register_plugin(m_table, std::move(context));
}

} // namespace shell
