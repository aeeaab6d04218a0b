// A temporary application data folder for one test, with the other folders beside it, removed with
// everything in it at the end.
#pragma once

#include "paths.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

// Points a set of application paths at subfolders of a TempDir without creating them up front: the
// data folder appears with the first write, and read and write both find their files through
// data().
class Scratch {
  public:
    Scratch() {
        const auto& root = m_dir.path();
        m_paths.home = root;
        m_paths.app_data = root / "data" / "com.marvosten.tuvora";
        m_paths.app_config = root / "config";
        m_paths.app_cache = root / "cache";
        m_paths.documents = root / "Documents";
    }

    const Paths& paths() const { return m_paths; }
    std::filesystem::path data(std::string_view name) const { return m_paths.app_data / name; }

    // Replaces the whole file. Only the data folder itself is created, so a name with a subfolder
    // needs that folder to exist already.
    void write(std::string_view name, std::string_view bytes) const {
        std::filesystem::create_directories(m_paths.app_data);
        std::ofstream out(data(name), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // A file that cannot be opened reads as an empty string, just like an empty file.
    std::string read(std::string_view name) const {
        std::ifstream in(data(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

  private:
    TempDir m_dir;
    Paths m_paths;
};
