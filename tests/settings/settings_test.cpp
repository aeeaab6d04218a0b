#include "settings.h"

#include "support/temp_dir.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

const fs::path k_fixtures = fs::path(TUVORA_FIXTURES) / "settings";

nlohmann::json read_fixture(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return nlohmann::json::parse(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

Paths paths_in(const TempDir& dir) {
    Paths p;
    p.home = dir.path();
    p.app_data = dir.path() / ".local/share/com.marvosten.tuvora";
    p.documents = dir.path() / "Documents";
    return p;
}

} // namespace

TEST(Settings, CleaningTableSharedWithTheInterface) {
    const auto cases = read_fixture(k_fixtures / "clean.json");
    ASSERT_GT(cases.size(), 10u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at("name").get<std::string>());
        const auto got = settings::clean(c.at("stored"));
        const auto& expected = c.at("expected");
        if (expected.is_null())
            EXPECT_FALSE(got.has_value()) << "got " << *got;
        else
            EXPECT_EQ(got, expected.get<std::string>());
    }
}

TEST(Settings, FilesReadAsTheirOverridesOfTheDefaults) {
    const auto cases = read_fixture(k_fixtures / "files.json");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at("name").get<std::string>());
        TempDir dir;
        const Paths paths = paths_in(dir);
        if (!c.at("file").is_null()) {
            fs::create_directories(paths.app_data);
            fs::copy_file(k_fixtures / "files" / c.at("file").get<std::string>(), paths.app_data / "settings.json");
        }
        const settings::Settings defaults = settings::defaults(paths);
        const settings::Settings got = settings::load(paths);
        const auto& overrides = c.at("expected");
        for (std::string_view key : settings::k_keys) {
            SCOPED_TRACE(std::string(key));
            auto it = overrides.find(key);
            const auto expected =
                it != overrides.end() ? std::optional<std::string>(it->get<std::string>()) : settings::value_of(defaults, key);
            EXPECT_EQ(settings::value_of(got, key), expected);
        }
    }
}

TEST(Settings, DefaultsNameTheNotesFolderInDocumentsAndTheConstantValues) {
    TempDir dir;
    const Paths paths = paths_in(dir);
    const auto s = settings::defaults(paths);
    EXPECT_EQ(s.vault_path, (dir.path() / "Documents" / "Tuvora").string());
    EXPECT_EQ(s.vault_include, "");
    EXPECT_EQ(s.canvas_base_url, "https://" + std::string(settings::k_default_canvas_host));
    EXPECT_EQ(s.quick_model, "claude-sonnet-5");
    EXPECT_EQ(s.deep_model, "claude-opus-5");
    EXPECT_EQ(s.wemi_quiet_from, "22:00");
    EXPECT_EQ(s.wemi_quiet_to, "07:00");
    EXPECT_EQ(s.wemi_no_notch, "orb"); // no Linux screen has a notch: Wemi shows by default
    EXPECT_EQ(s.wemi_point_chord, "cmd-opt");
    EXPECT_EQ(s.recording_audio_days, "14");
    EXPECT_EQ(s.wemi_point_actions, "");
    EXPECT_EQ(settings::vault_root(paths), s.vault_path);
}

TEST(Settings, NotesFolderIsAbsentOnlyWithoutAHomeAndWithoutAStoredPath) {
    TempDir dir;
    Paths paths = paths_in(dir);
    paths.documents.reset();
    EXPECT_EQ(settings::vault_root(paths), std::nullopt);
    dir.write(".local/share/com.marvosten.tuvora/settings.json", R"({"vaultPath": "   "})");
    EXPECT_EQ(settings::vault_root(paths), std::nullopt);
    dir.write(".local/share/com.marvosten.tuvora/settings.json", R"({"vaultPath": "/srv/notes"})");
    EXPECT_EQ(settings::vault_root(paths), "/srv/notes");
}

TEST(Settings, NotesFolderDefaultTurnsForeignBytesIntoReplacementCharacters) {
    Paths paths;
    paths.documents = fs::path("/home/s\xe9n/Documents");
    EXPECT_EQ(settings::default_vault(paths), "/home/s\xEF\xBF\xBDn/Documents/Tuvora");
}

TEST(Settings, EachReadSeesTheFileAsItIsNow) {
    TempDir dir;
    const Paths paths = paths_in(dir);
    EXPECT_EQ(settings::load(paths).wemi_notify, "on");
    dir.write(".local/share/com.marvosten.tuvora/settings.json", R"({"wemiNotify": "off"})");
    EXPECT_EQ(settings::load(paths).wemi_notify, "off");
    fs::remove(paths.app_data / "settings.json");
    EXPECT_EQ(settings::load(paths).wemi_notify, "on");
}

TEST(Settings, SerialisedRecordHasTheTwentyFourKeysInOrder) {
    TempDir dir;
    const auto json = settings::to_json(settings::defaults(paths_in(dir)));
    ASSERT_EQ(json.size(), 24u);
    std::size_t i = 0;
    for (const auto& [key, value] : json.items()) {
        EXPECT_EQ(key, settings::k_keys[i]);
        EXPECT_TRUE(value.is_string()) << key;
        ++i;
    }
    const std::string text = json.dump();
    EXPECT_TRUE(text.starts_with(R"({"vaultPath":")")) << text;
    EXPECT_TRUE(text.ends_with(R"("wemiPointTalkBack":"on"})")) << text;

    settings::Settings homeless = settings::defaults(Paths{});
    EXPECT_TRUE(settings::to_json(homeless).dump().starts_with(R"({"vaultPath":null,"vaultInclude":"")"));
}

TEST(Settings, CommandsAnswerTheDefaultsAndNoOneDriveFolder) {
    TestApp app;
    TempDir dir;
    app.p = paths_in(dir);
    // A stored file changes nothing: the command answers the defaults, not the current settings.
    dir.write(".local/share/com.marvosten.tuvora/settings.json", R"({"wemiNotify": "off"})");
    cmd::Table table;
    settings::register_commands(table);

    auto defaults = call(table, app, "settings_defaults", cmd::Json::object());
    ASSERT_TRUE(defaults.ok()) << defaults.error();
    const auto answer = defaults.json();
    ASSERT_EQ(answer.size(), 24u);
    for (std::string_view key : settings::k_keys)
        EXPECT_TRUE(answer.contains(key)) << key;
    EXPECT_EQ(answer["wemiNotify"], "on");
    EXPECT_EQ(answer["vaultPath"], (dir.path() / "Documents/Tuvora").string());

    // Neither command looks at its payload.
    auto onedrive = call(table, app, "onedrive_dir", cmd::Json::array({1, 2}));
    ASSERT_TRUE(onedrive.ok()) << onedrive.error();
    EXPECT_TRUE(onedrive.json().is_null());
}
