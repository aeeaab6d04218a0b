#include "shell/desktop.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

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

TEST(Desktop, SoftwareGlWhenNoGraphicsDeviceOrWhenAskedFor) {
    struct Case {
        const char* what;
        std::vector<std::string> devices; // under dev/
        std::map<std::string, std::string> env;
        bool software;
    };
    const Case cases[] = {
        {"no device at all", {}, {}, true},
        {"an empty dri folder", {"dri/"}, {}, true},
        {"a render node", {"dri/renderD128"}, {}, false},
        {"only a card node", {"dri/card0"}, {}, false},
        {"NVIDIA's own driver", {"nvidiactl"}, {}, false},
        {"software asked for", {"dri/renderD128"}, {{"LIBGL_ALWAYS_SOFTWARE", "1"}}, true},
        {"software switched off", {}, {{"LIBGL_ALWAYS_SOFTWARE", "0"}}, true},
        {"software switched off, with a GPU", {"dri/renderD128"}, {{"LIBGL_ALWAYS_SOFTWARE", "0"}}, false},
        {"software asked for in words", {"dri/renderD128"}, {{"LIBGL_ALWAYS_SOFTWARE", "Yes"}}, true},
        {"software refused in words", {"dri/renderD128"}, {{"LIBGL_ALWAYS_SOFTWARE", "no"}}, false},
        {"the llvmpipe driver named", {"dri/renderD128"}, {{"GALLIUM_DRIVER", "llvmpipe"}}, true},
        {"a hardware driver named", {"dri/renderD128"}, {{"GALLIUM_DRIVER", "radeonsi"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dev;
        for (const auto& d : c.devices) {
            if (d.ends_with('/'))
                std::filesystem::create_directories(dev.path() / d);
            else
                dev.write(d, "");
        }
        auto env = [&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(shell::software_gl(env("LIBGL_ALWAYS_SOFTWARE"), env("GALLIUM_DRIVER"), dev.path()),
                  c.software);
    }
}

TEST(Desktop, OpeningTheToolkitLeavesTheEnvironmentAsItFoundIt) {
    // Whether or not GL is software only here, and whether or not a display opens, the programs
    // opened from Tuvora later see the environment it was started with.
    unsetenv("GDK_GL");
    shell::init_toolkit();
    EXPECT_EQ(std::getenv("GDK_GL"), nullptr);

    setenv("GDK_GL", "always", 1);
    shell::init_toolkit();
    ASSERT_NE(std::getenv("GDK_GL"), nullptr);
    EXPECT_STREQ(std::getenv("GDK_GL"), "always");
    unsetenv("GDK_GL");
}
