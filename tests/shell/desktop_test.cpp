#include "shell/desktop.h"

#include <gtest/gtest.h>

TEST(Desktop, AcceleratorsBecomeGtkKeyStrings) {
    struct Case {
        const char* input;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"CmdOrCtrl+Shift+O", "<Ctrl><Shift>O"},
        {"Ctrl+K", "<Ctrl>K"},
        {"Option+Space", "<Alt>Space"},
        {"Super+Alt+P", "<Super><Alt>P"},
        {"F12", "F12"},
        {"Hyper+K", std::nullopt},
        {"Ctrl+", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(shell::gtk_accelerator(c.input), c.expected);
    }
}
