// Unpacking an update archive: a gzip-compressed tar file in the ustar format holding regular files
// and folders only. The archive has been verified against its signature before it is opened, but the
// reader stays strict anyway: every name must stay inside the target folder, and links, devices and
// extended headers are refused.
#pragma once

#include "util/result.h"

#include <filesystem>

namespace updater {

// Unpacks `archive` into the folder `into` (created when missing). On failure `into` may hold part of
// the archive; the caller removes it. Failures read "could not extract the update archive: ...".
util::Result<void> unpack_tar_gz(const std::filesystem::path& archive, const std::filesystem::path& into);

} // namespace updater
