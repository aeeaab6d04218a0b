// Feature code reads a key before every AI or Canvas request and the settings whenever it acts, so
// both reads sit on hot paths: a cached key should cost a map look-up and a copy, and a settings read
// one small file read and one JSON parse.
#include "secrets.h"
#include "settings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

class Memory final : public secrets::Backend {
  public:
    util::Result<std::optional<std::string>> read(std::string_view) override {
        return std::optional<std::string>("sk-ant-api03-" + std::string(96, 'x'));
    }
    util::Result<void> store(std::string_view, std::string_view) override { return {}; }
    util::Result<void> erase(std::string_view) override { return {}; }
};

void BM_CachedSecretRead(benchmark::State& state) {
    secrets::Keyring keyring(std::make_unique<Memory>());
    (void)keyring.get("anthropic_api_key");
    for (auto _ : state) {
        auto value = keyring.get("anthropic_api_key");
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_CachedSecretRead);

void BM_SettingsLoadEveryKeyStored(benchmark::State& state) {
    std::string pattern = (fs::temp_directory_path() / "tuvora-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    Paths paths;
    paths.home = pattern;
    paths.app_data = fs::path(pattern) / "data";
    paths.documents = fs::path(pattern) / "Documents";
    fs::create_directories(paths.app_data);
    fs::copy_file(fs::path(TUVORA_SOURCE_DIR) / "tests/fixtures/settings/files/all_keys.json",
                  paths.app_data / "settings.json");
    for (auto _ : state) {
        auto s = settings::load(paths);
        benchmark::DoNotOptimize(s);
    }
    fs::remove_all(pattern);
}
BENCHMARK(BM_SettingsLoadEveryKeyStored);

} // namespace
