// The update manifest ("latest.json" on the maker's site) and release versions.
//
//   {
//     "version": "0.9.11",
//     "notes": "What changed, as plain text with line breaks.",
//     "pub_date": "2025-03-01T09:00:00Z",
//     "platforms": {
//       "linux-x86_64": {
//         "url": "https://.../Tuvora-0.9.11-linux-x86_64.tar.gz",
//         "signature": "untrusted comment: ...\n<base64>\ntrusted comment: ...\n<base64>\n"
//       }
//     }
//   }
//
// `notes` and `pub_date` may be absent or null; every other field is required. The signature is the
// text of the archive's minisign signature file. Failure texts name what is wrong in words that the
// interface sorts into "the server answered something unreadable".
#pragma once

#include "util/result.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

struct PlatformEntry {
    std::string url;
    std::string signature;
};

struct Manifest {
    std::string version;
    std::string notes;
    std::optional<std::string> pub_date;
    std::map<std::string, PlatformEntry> platforms;
};

util::Result<Manifest> parse_manifest(std::string_view text);

// This build's key in `platforms`: "linux-" and the processor architecture, e.g. "linux-x86_64".
std::string platform_key();

// A semantic version: three numbers, optional pre-release identifiers; build metadata is ignored.
struct Version {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre;
};
util::Result<Version> parse_version(std::string_view text);
// Semantic-version precedence: negative, zero or positive.
int compare(const Version& a, const Version& b);

// The release for this platform when the manifest's version is newer than `current`.
struct Release {
    std::string version;
    std::string current_version;
    std::string notes;
    std::optional<std::string> date;
    std::string url;
    std::string signature;
};
util::Result<std::optional<Release>> newer_release(const Manifest& manifest, std::string_view current,
                                                   std::string_view platform = {});

} // namespace updater
