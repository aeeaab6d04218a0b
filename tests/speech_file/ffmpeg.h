// Recording files made with ffmpeg at test time: `args` are ffmpeg's input and encoding arguments;
// the file is named (and its container chosen) by `name`.
#pragma once

#include "support/temp_dir.h"
#include "util/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

inline std::filesystem::path make(const TempDir& dir, const std::string& name, std::vector<std::string> args) {
    const auto file = dir.path() / name;
    std::vector<std::string> argv{"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(file.string());
    util::ProcessSpec spec;
    spec.argv = argv;
    spec.env = util::inherited_env({"PATH"});
    const auto run = util::run_process(spec);
    EXPECT_TRUE(run && run->succeeded()) << name << (run ? run->err : run.error());
    return file;
}
