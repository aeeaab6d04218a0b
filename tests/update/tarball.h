// Writes small gzip-compressed ustar archives for the updater tests, the way `tar --format=ustar`
// lays them out: 512-byte headers, contents padded to 512 bytes, two zero blocks at the end.
#pragma once

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace tarball {

struct Entry {
    Entry(std::string name_, std::string data_ = "", char type_ = '0', unsigned mode_ = 0644, std::string link_ = "")
        : name(std::move(name_)), data(std::move(data_)), type(type_), mode(mode_), link(std::move(link_)) {}
    std::string name;
    std::string data;
    char type; // '0' file, '5' folder, '1' hard link, '2' symbolic link
    unsigned mode;
    std::string link;
};

inline void octal(char* at, std::size_t width, unsigned long long value) {
    std::snprintf(at, width, "%0*llo", static_cast<int>(width - 1), value);
}

inline std::string header(const Entry& e) {
    std::string h(512, '\0');
    std::string name = e.name;
    if (name.size() > 100) {
        auto slash = name.rfind('/', 155);
        std::memcpy(h.data() + 345, name.data(), slash);
        name = name.substr(slash + 1);
    }
    std::memcpy(h.data(), name.data(), std::min<std::size_t>(name.size(), 100));
    octal(h.data() + 100, 8, e.mode);
    octal(h.data() + 108, 8, 0);
    octal(h.data() + 116, 8, 0);
    octal(h.data() + 124, 12, e.type == '0' ? e.data.size() : 0);
    octal(h.data() + 136, 12, 1700000000);
    h[156] = e.type;
    std::memcpy(h.data() + 157, e.link.data(), std::min<std::size_t>(e.link.size(), 100));
    std::memcpy(h.data() + 257, "ustar", 6);
    std::memcpy(h.data() + 263, "00", 2);
    std::memset(h.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h)
        sum += c;
    std::snprintf(h.data() + 148, 8, "%06o", sum);
    h[155] = ' ';
    return h;
}

// The uncompressed tar stream.
inline std::string tar(const std::vector<Entry>& entries) {
    std::string out;
    for (const auto& e : entries) {
        out += header(e);
        if (e.type == '0') {
            out += e.data;
            out.append((512 - e.data.size() % 512) % 512, '\0');
        }
    }
    out.append(1024, '\0');
    return out;
}

inline void write_gz(const std::filesystem::path& file, const std::string& bytes) {
    gzFile gz = gzopen(file.c_str(), "wb");
    if (!gz || gzwrite(gz, bytes.data(), static_cast<unsigned>(bytes.size())) != static_cast<int>(bytes.size()))
        std::abort();
    gzclose(gz);
}

inline void write(const std::filesystem::path& file, const std::vector<Entry>& entries) { write_gz(file, tar(entries)); }

} // namespace tarball
