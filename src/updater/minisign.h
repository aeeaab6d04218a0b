// Minisign signatures (Ed25519, libsodium): the public key line, the four-line signature file, and
// verification of a file or of bytes. Both signature algorithms are read: "ED" signs the BLAKE2b-512
// digest of the file (what our release tool writes) and "Ed" signs the file itself. The trusted
// comment is covered by the second, global signature and is checked too.
//
// Signing and key generation live here as well, for the release tool and for tests that make their
// own key pair.
#pragma once

#include "util/result.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId id{};
    std::array<std::uint8_t, 32> key{};
};

struct SecretKey {
    KeyId id{};
    std::array<std::uint8_t, 64> key{}; // libsodium's secret key: seed then public key
};

struct Signature {
    bool prehashed = true;
    KeyId id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

// Reads a public key: the base64 key line alone, or a whole .pub file (comment line, key line).
util::Result<PublicKey> parse_public_key(std::string_view text);
// Reads a signature file's text.
util::Result<Signature> parse_signature(std::string_view text);

// Checks `sig` over `message` with `key`. Every failure mentions the signature or the key.
util::Result<void> verify(const PublicKey& key, const Signature& sig, std::string_view message);
// The same over a file's contents, streamed for prehashed signatures.
util::Result<void> verify_file(const PublicKey& key, const Signature& sig, const std::filesystem::path& file);

// A fresh key pair with a random key id.
struct KeyPair {
    PublicKey public_key;
    SecretKey secret_key;
};
KeyPair generate();

// The public key line (base64) and a whole .pub file.
std::string public_key_line(const PublicKey& key);
std::string public_key_file(const PublicKey& key);

// Minisign's secret key file, stored without a password (the file itself must be kept private).
std::string secret_key_file(const SecretKey& key);
util::Result<SecretKey> parse_secret_key_file(std::string_view text);

// The signature file's text for `message` (prehashed unless told otherwise).
std::string sign(const SecretKey& key, std::string_view message, std::string_view trusted_comment,
                 bool prehashed = true);
util::Result<std::string> sign_file(const SecretKey& key, const std::filesystem::path& file,
                                    std::string_view trusted_comment);

} // namespace minisign
