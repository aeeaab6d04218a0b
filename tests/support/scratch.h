// A temporary application data folder for one test, removed with everything in it at the end.
#pragma once

#include "paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

class Scratch {
  public:
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tuvora-companion-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_root = std::filesystem::canonical(pattern);
        m_paths.home = m_root;
        m_paths.app_data = m_root / "data" / "com.marvosten.tuvora";
        m_paths.app_config = m_root / "config";
        m_paths.app_cache = m_root / "cache";
        m_paths.documents = m_root / "Documents";
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const Paths& paths() const { return m_paths; }
    std::filesystem::path data(std::string_view name) const { return m_paths.app_data / name; }

    void write(std::string_view name, std::string_view bytes) const {
        std::filesystem::create_directories(m_paths.app_data);
        std::ofstream out(data(name), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    std::string read(std::string_view name) const {
        std::ifstream in(data(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

  private:
    std::filesystem::path m_root;
    Paths m_paths;
};
