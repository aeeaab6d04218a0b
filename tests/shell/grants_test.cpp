#include "lib.h"
#include "support/fake_keyring.h"
#include "permissions.h"

#include <gtest/gtest.h>

// Every command the program registers has a row in the grant table, so a new command cannot slip in
// callable from every window; and a window outside the known groups may call none of them.
TEST(CommandGrants, EveryProgramCommandHasAnEntryAndUnknownWindowsGetNothing) {
    cmd::Table table;
    app_lib::Services services(std::make_unique<testkeys::Backend>(std::make_shared<util::Locked<testkeys::State>>()));
    app_lib::register_commands(table, services);
    ASSERT_GT(table.names().size(), 40u);
    std::vector<std::string> missing;
    for (const auto& name : table.names())
        if (!permissions::command_grant(name))
            missing.push_back(name);
    EXPECT_EQ(missing, std::vector<std::string>{});
    for (const auto& name : table.names()) {
        SCOPED_TRACE(name);
        const permissions::Windows* windows = permissions::command_grant(name);
        if (!windows)
            continue;
        EXPECT_NE(*windows, permissions::k_no_window);
        if (name.rfind("test_", 0) == 0) // test builds' own commands serve the tests' windows
            continue;
        EXPECT_NE(*windows, permissions::k_any_window);
        for (const char* label : {"second", "foreign", "", "Main", "wemi-orb2"})
            EXPECT_FALSE(permissions::command_granted(name, label)) << label;
    }
}
