// A temporary folder for one test, under its canonical path, removed with everything in it at the end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

// Makes a uniquely named folder on construction, resolves its real path and deletes the tree in
// the destructor.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tuvora-test-XXXXXX").string();
        // mkdtemp fills in the X's in place and creates the folder, which canonical() needs to
        // exist.
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_path = std::filesystem::canonical(pattern);
    }
    ~TempDir() {
        // With an error_code, a failed removal is ignored instead of throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    // Creates the missing parents of `rel`; the stream closes on return, so the caller can read
    // the file at once.
    std::filesystem::path write(const std::filesystem::path& rel, std::string_view bytes) const {
        const auto file = m_path / rel;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

  private:
    std::filesystem::path m_path;
};
