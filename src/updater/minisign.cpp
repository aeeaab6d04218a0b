/*
 * Reads, writes, makes and checks minisign keys and signatures on top of libsodium. Parsing splits
 * text into lines, decodes the base64 line and copies fields out at fixed offsets; writing fills
 * the same offsets and encodes them. Verification compares key ids, then checks the main signature
 * over the file or its digest, then the global signature over the main one plus the trusted
 * comment. Signing builds those same byte sequences, so a change to a layout or digest on one side
 * must be made on the other. The public functions that use libsodium run init first.
 */
#include "updater/minisign.h"

#include "util/text.h"

#include <fmt/format.h>
#include <sodium.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

namespace minisign {

namespace {

constexpr std::string_view k_untrusted = "untrusted comment: ";
constexpr std::string_view k_trusted = "trusted comment: ";
// Two algorithm letters, eight bytes of key id, then the key: 42 bytes. The copies at offsets 2
// and 10 below follow from this.
constexpr std::size_t k_public_len = 2 + 8 + 32;
constexpr std::size_t k_signature_len = 2 + 8 + 64;
// In order: signature, key derivation and checksum algorithms (2 bytes each), salt (32), two
// derivation limits (8 each), key id (8), key (64) and checksum (32), 158 bytes in all.
constexpr std::size_t k_secret_len = 2 + 2 + 2 + 32 + 8 + 8 + 8 + 64 + 32;

void init() {
    // Safe to call from any thread, any number of times; it only fails when no randomness exists.
    if (sodium_init() < 0)
        std::abort();
}

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
    // An empty line would hand the decoder an empty vector's null buffer; nothing decodes from it anyway.
    if (text.empty())
        return std::nullopt;
    // Four base64 characters carry at most three bytes, so a buffer as long as the text is large
    // enough; it is cut to the decoded length afterwards.
    std::vector<std::uint8_t> out(text.size());
    std::size_t len = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium stops at the first foreign character and still reports
    // success, so `end` must be compared with the end of the text. No characters are set to be
    // skipped, which is why callers trim the line first.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(len);
    return out;
}

std::string to_base64(const std::uint8_t* bytes, std::size_t len) {
    // The encoded length counts a terminating zero, which the resize below drops from the string.
    std::string out(sodium_base64_encoded_len(len, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, len, sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// A line's blanks: spaces and tabs, and at the end the carriage return of a CRLF line.
std::string_view trim(std::string_view s) {
    return util::trim_start(util::trim_end(s, " \t\r"), " \t");
}

// The views point into `text`, which must outlive them. Blank lines at the end are dropped, but
// one in the middle is kept and counts, so the parsers' checks on the number of lines refuse it.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        auto line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        // Only the carriage return goes. Other trailing blanks stay, because in a trusted comment
        // they are part of the signed bytes.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos)
            break;
        start = nl + 1;
    }
    while (!out.empty() && trim(out.back()).empty())
        out.pop_back();
    return out;
}

std::string hex_id(const KeyId& id) {
    // Minisign shows key ids as the little-endian number they are stored as.
    std::string out;
    for (auto it = id.rbegin(); it != id.rend(); ++it)
        out += fmt::format("{:02X}", *it);
    return out;
}

// The bytes the first signature covers: the file itself, or its BLAKE2b-512 digest.
std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest(std::string_view message) {
    // The output length is itself an input to BLAKE2b, so a shorter digest would not be a prefix
    // of this one. The streaming code in verify_file and sign_file must use the same size and no
    // key, or their digests would stop matching this function's.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> out{};
    crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), nullptr, 0);
    return out;
}

// Compares ids only, which proves nothing about the contents. It comes first so that a signature
// by another key gets a message naming both ids instead of a general verification failure.
util::Result<void> check_header(const PublicKey& key, const Signature& sig) {
    if (sig.id != key.id)
        return util::err(fmt::format("the signature was made with a different key ({}) than the public key ({})",
                                     hex_id(sig.id), hex_id(key.id)));
    return {};
}

util::Result<void> check_global(const PublicKey& key, const Signature& sig) {
    // The 64 signature bytes followed by the comment without its prefix: a 20-character ASCII
    // comment gives 84 bytes. finish_signature builds the same sequence. Including the main
    // signature ties the comment to it, so a comment taken from another signature fails.
    std::vector<std::uint8_t> covered(sig.signature.begin(), sig.signature.end());
    covered.insert(covered.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
    if (crypto_sign_verify_detached(sig.global_signature.data(), covered.data(), covered.size(), key.key.data()) != 0)
        return util::err("the signature's trusted comment does not verify against the public key");
    return {};
}

// `bytes` must be what sig.prehashed calls for, the 64-byte digest or the whole message; the
// caller makes that choice.
util::Result<void> check_main(const PublicKey& key, const Signature& sig, const std::uint8_t* bytes,
                              std::size_t len) {
    if (crypto_sign_verify_detached(sig.signature.data(), bytes, len, key.key.data()) != 0)
        return util::err("signature verification failed: the file was not signed by the public key's owner or it "
                         "was changed after signing");
    return {};
}

} // namespace

util::Result<PublicKey> parse_public_key(std::string_view text) {
    init();
    auto lines = lines_of(text);
    std::string_view line;
    if (lines.size() == 1)
        line = trim(lines[0]);
    else if (lines.size() == 2 && lines[0].starts_with(k_untrusted))
        line = trim(lines[1]);
    else
        return util::err("the public key is not a minisign public key");
    auto bytes = from_base64(line);
    if (!bytes || bytes->size() != k_public_len)
        return util::err("the public key is not a minisign public key");
    // A public key carries "Ed" whichever way files are signed; the choice between "ED" and "Ed"
    // is made in each signature.
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        return util::err("the public key's signature algorithm is not supported by this implementation");
    PublicKey key;
    std::memcpy(key.id.data(), bytes->data() + 2, 8);
    std::memcpy(key.key.data(), bytes->data() + 10, 32);
    return key;
}

// Takes the text apart and checks its form only. Nothing in the result, the trusted comment
// included, is proven until verify or verify_file succeeds.
util::Result<Signature> parse_signature(std::string_view text) {
    init();
    auto lines = lines_of(text);
    if (lines.size() != 4 || !lines[0].starts_with(k_untrusted) || !lines[2].starts_with(k_trusted))
        return util::err("the signature is not a minisign signature (expected four lines with two comments)");
    auto main = from_base64(trim(lines[1]));
    if (!main || main->size() != k_signature_len)
        return util::err("the signature is not a minisign signature (its second line does not decode)");
    Signature sig;
    if ((*main)[0] == 'E' && (*main)[1] == 'D')
        sig.prehashed = true;
    else if ((*main)[0] == 'E' && (*main)[1] == 'd')
        sig.prehashed = false;
    else
        return util::err("the signature algorithm is not supported by this implementation");
    std::memcpy(sig.id.data(), main->data() + 2, 8);
    std::memcpy(sig.signature.data(), main->data() + 10, 64);
    // Cut after the prefix and not trimmed, since check_global needs exactly the bytes that were
    // signed.
    sig.trusted_comment = std::string(lines[2].substr(k_trusted.size()));
    auto global = from_base64(trim(lines[3]));
    if (!global || global->size() != 64)
        return util::err("the signature is not a minisign signature (its trusted comment signature does not decode)");
    std::memcpy(sig.global_signature.data(), global->data(), 64);
    return sig;
}

// Succeeds only when the key id, the main signature and the global signature all agree, and stops
// at the first that does not.
util::Result<void> verify(const PublicKey& key, const Signature& sig, std::string_view message) {
    init();
    TRY_VOID(check_header(key, sig));
    if (sig.prehashed) {
        auto d = digest(message);
        TRY_VOID(check_main(key, sig, d.data(), d.size()));
    } else {
        TRY_VOID(check_main(key, sig, reinterpret_cast<const std::uint8_t*>(message.data()), message.size()));
    }
    return check_global(key, sig);
}

util::Result<void> verify_file(const PublicKey& key, const Signature& sig, const std::filesystem::path& file) {
    init();
    TRY_VOID(check_header(key, sig));
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return util::err("the signed file could not be read for the signature check");
    if (!sig.prehashed) {
        // Without prehashing, the signature covers the file itself and libsodium wants it in one
        // block, so the whole file is held in memory here.
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        TRY_VOID(check_main(key, sig, reinterpret_cast<const std::uint8_t*>(all.data()), all.size()));
        return check_global(key, sig);
    }
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<char> buf(1 << 16);
    // The last read usually comes up short and puts the stream in a failed state, yet its bytes
    // count, so they are hashed before the loop tests the stream again. A file of 100,000 bytes
    // arrives as 65,536 and then 34,464.
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        auto got = in.gcount();
        if (got > 0)
            crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buf.data()),
                                      static_cast<unsigned long long>(got));
    }
    // Reaching the end also sets the fail bit, so only bad() points to a read error. Without this
    // test, the digest of half a file would be reported as a wrong signature.
    if (in.bad())
        return util::err("the signed file could not be read for the signature check");
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> d{};
    crypto_generichash_final(&state, d.data(), d.size());
    TRY_VOID(check_main(key, sig, d.data(), d.size()));
    return check_global(key, sig);
}

KeyPair generate() {
    init();
    KeyPair pair;
    // The id is random and not derived from the key. Both halves must carry the same one, because
    // signatures take it from the secret key and check_header compares it with the public key's.
    randombytes_buf(pair.public_key.id.data(), pair.public_key.id.size());
    pair.secret_key.id = pair.public_key.id;
    crypto_sign_keypair(pair.public_key.key.data(), pair.secret_key.key.data());
    return pair;
}

// Packs the 42 bytes that parse_public_key unpacks; they encode to 56 characters with no padding.
std::string public_key_line(const PublicKey& key) {
    init();
    std::array<std::uint8_t, k_public_len> bytes{};
    bytes[0] = 'E';
    bytes[1] = 'd';
    std::memcpy(bytes.data() + 2, key.id.data(), 8);
    std::memcpy(bytes.data() + 10, key.key.data(), 32);
    return to_base64(bytes.data(), bytes.size());
}

std::string public_key_file(const PublicKey& key) {
    return fmt::format("untrusted comment: minisign public key {}\n{}\n", hex_id(key.id), public_key_line(key));
}

std::string secret_key_file(const SecretKey& key) {
    init();
    // Algorithm "Ed", no key derivation (the key is not password-protected), BLAKE2b checksum.
    std::array<std::uint8_t, k_secret_len> bytes{};
    // Bytes not set here stay zero. Zeros at 2 and 3 mean no key derivation, so the salt and the
    // limits stay zero too.
    bytes[0] = 'E';
    bytes[1] = 'd';
    bytes[4] = 'B';
    bytes[5] = '2';
    // The offset of the key id, 54. The key follows at 62 and the checksum at 126, which is `at +
    // 72`.
    std::size_t at = 2 + 2 + 2 + 32 + 8 + 8;
    std::memcpy(bytes.data() + at, key.id.data(), 8);
    std::memcpy(bytes.data() + at + 8, key.key.data(), 64);
    // The checksum covers the algorithm letters, the id and the key, but not the derivation
    // fields; parse_secret_key_file rebuilds the same 74 bytes.
    std::array<std::uint8_t, 2 + 8 + 64> covered{};
    covered[0] = 'E';
    covered[1] = 'd';
    std::memcpy(covered.data() + 2, key.id.data(), 8);
    std::memcpy(covered.data() + 10, key.key.data(), 64);
    crypto_generichash(bytes.data() + at + 72, 32, covered.data(), covered.size(), nullptr, 0);
    std::string text = fmt::format("untrusted comment: minisign secret key {}\n{}\n", hex_id(key.id),
                                   to_base64(bytes.data(), bytes.size()));
    // sodium_memzero is used because a plain memset just before the buffers die may be optimised
    // away. The returned text still holds the key, so keeping that private is up to the caller.
    sodium_memzero(bytes.data(), bytes.size());
    sodium_memzero(covered.data(), covered.size());
    return text;
}

util::Result<SecretKey> parse_secret_key_file(std::string_view text) {
    init();
    auto lines = lines_of(text);
    if (lines.size() != 2 || !lines[0].starts_with(k_untrusted))
        return util::err("not a minisign secret key file");
    auto bytes = from_base64(trim(lines[1]));
    if (!bytes || bytes->size() != k_secret_len || (*bytes)[0] != 'E' || (*bytes)[1] != 'd' || (*bytes)[4] != 'B' ||
        (*bytes)[5] != '2')
        return util::err("not a minisign secret key file");
    // Tested apart from the form above so that a password-protected key, which is well formed,
    // gets its own message.
    if ((*bytes)[2] != 0 || (*bytes)[3] != 0)
        return util::err("the secret key is password-protected; this tool reads only unprotected keys");
    SecretKey key;
    std::size_t at = 2 + 2 + 2 + 32 + 8 + 8;
    std::memcpy(key.id.data(), bytes->data() + at, 8);
    std::memcpy(key.key.data(), bytes->data() + at + 8, 64);
    std::array<std::uint8_t, 2 + 8 + 64> covered{};
    covered[0] = 'E';
    covered[1] = 'd';
    std::memcpy(covered.data() + 2, key.id.data(), 8);
    std::memcpy(covered.data() + 10, key.key.data(), 64);
    std::array<std::uint8_t, 32> sum{};
    crypto_generichash(sum.data(), sum.size(), covered.data(), covered.size(), nullptr, 0);
    // Minisign itself leaves the checksum of a key without a password as zeros.
    static const std::array<std::uint8_t, 32> zeros{};
    // The result is stored first because the wipe below erases the checksum being compared. Wiping
    // before `good` is tested covers the failing path as well.
    bool good = sodium_memcmp(sum.data(), bytes->data() + at + 72, 32) == 0 ||
                sodium_memcmp(zeros.data(), bytes->data() + at + 72, 32) == 0;
    sodium_memzero(bytes->data(), bytes->size());
    sodium_memzero(covered.data(), covered.size());
    if (!good)
        return util::err("the secret key's checksum does not match");
    return key;
}

namespace {

// `covered` must already be the digest when `prehashed` is true, since this function only records
// the choice in the second letter. `trusted_comment` has to stay on one line: a line break would
// give the text a fifth line, which parse_signature refuses.
std::string finish_signature(const SecretKey& key, const std::uint8_t* covered, std::size_t len, bool prehashed,
                             std::string_view trusted_comment) {
    std::array<std::uint8_t, k_signature_len> main{};
    main[0] = 'E';
    main[1] = prehashed ? 'D' : 'd';
    std::memcpy(main.data() + 2, key.id.data(), 8);
    crypto_sign_detached(main.data() + 10, nullptr, covered, len, key.key.data());
    // Skips the ten bytes of algorithm and key id, leaving the 64 signature bytes that
    // check_global also starts from.
    std::vector<std::uint8_t> global_covered(main.begin() + 10, main.end());
    global_covered.insert(global_covered.end(), trusted_comment.begin(), trusted_comment.end());
    std::array<std::uint8_t, 64> global{};
    crypto_sign_detached(global.data(), nullptr, global_covered.data(), global_covered.size(), key.key.data());
    return fmt::format("untrusted comment: signature from minisign secret key\n{}\ntrusted comment: {}\n{}\n",
                       to_base64(main.data(), main.size()), trusted_comment, to_base64(global.data(), global.size()));
}

} // namespace

std::string sign(const SecretKey& key, std::string_view message, std::string_view trusted_comment, bool prehashed) {
    init();
    if (prehashed) {
        auto d = digest(message);
        return finish_signature(key, d.data(), d.size(), true, trusted_comment);
    }
    return finish_signature(key, reinterpret_cast<const std::uint8_t*>(message.data()), message.size(), false,
                            trusted_comment);
}

// Always makes the prehashed kind, so the file can be read in 64 KiB pieces whatever its size.
util::Result<std::string> sign_file(const SecretKey& key, const std::filesystem::path& file,
                                    std::string_view trusted_comment) {
    init();
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return util::err(fmt::format("couldn't read {}", file.string()));
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<char> buf(1 << 16);
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        if (in.gcount() > 0)
            crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buf.data()),
                                      static_cast<unsigned long long>(in.gcount()));
    }
    // Without this test a read error part way through would yield a valid signature over only part
    // of the file.
    if (in.bad())
        return util::err(fmt::format("couldn't read {}", file.string()));
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> d{};
    crypto_generichash_final(&state, d.data(), d.size());
    return finish_signature(key, d.data(), d.size(), true, trusted_comment);
}

} // namespace minisign
