#include "quicklook/digest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

namespace quicklook {

Digest sha256(std::string_view bytes) {
    Digest out{};
    unsigned int len = 0;
    // EVP_Digest fails only when the library cannot allocate a context; a digest we cannot compute is
    // a broken process, not a value to carry on with.
    if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, EVP_sha256(), nullptr) != 1 ||
        len != out.size())
        throw std::runtime_error("SHA-256 is unavailable");
    return out;
}

std::uint64_t base64_length(std::uint64_t n) {
    return (n + 2) / 3 * 4;
}

std::string base64(std::string_view bytes) {
    std::string out(base64_length(bytes.size()), '\0');
    // EVP_EncodeBlock takes an int length, so large inputs go through in whole groups of three bytes;
    // every chunk but the last then ends without padding and the pieces join into one encoding.
    constexpr std::size_t chunk = 3 * (1 << 20);
    std::size_t in = 0, at = 0;
    while (in < bytes.size()) {
        const std::size_t n = std::min(chunk, bytes.size() - in);
        const int written =
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + at),
                            reinterpret_cast<const unsigned char*>(bytes.data() + in), static_cast<int>(n));
        in += n;
        at += static_cast<std::size_t>(written);
    }
    out.resize(at);
    return out;
}

} // namespace quicklook
