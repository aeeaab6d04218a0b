#include "updater/minisign.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

// Replaces line `index` (0-based) of a signature file.
std::string with_line(const std::string& text, int index, const std::string& line) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    lines[static_cast<std::size_t>(index)] = line;
    std::string out;
    for (const auto& l : lines)
        out += l + "\n";
    return out;
}

// A signature line with its algorithm bytes changed; the rest stays valid base64.
std::string algorithm(const std::string& sig_text, const char* alg) {
    auto lines_start = sig_text.find('\n') + 1;
    auto line = sig_text.substr(lines_start, sig_text.find('\n', lines_start) - lines_start);
    // "ED"/"Ed" are the first two bytes: the first three base64 characters carry them and one more.
    static const char* b64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    auto value = [&](char c) { return static_cast<unsigned>(std::string_view(b64).find(c)); };
    unsigned third = (value(line[2]) & 0x3) << 6 | value(line[3]); // the key id's first byte
    unsigned bits = static_cast<unsigned char>(alg[0]) << 16 | static_cast<unsigned char>(alg[1]) << 8 | third;
    std::string head = {b64[(bits >> 18) & 63], b64[(bits >> 12) & 63], b64[(bits >> 6) & 63], b64[bits & 63]};
    return with_line(sig_text, 1, head + line.substr(4));
}

} // namespace

TEST(Minisign, SignaturesVerifyOnlyForTheirFileKeyAndComment) {
    const auto pair = minisign::generate();
    auto other = minisign::generate();
    auto forged = minisign::generate();
    forged.public_key.id = pair.public_key.id; // another key that claims the same id
    const std::string message = "the update archive's bytes\n";
    const std::string prehashed = minisign::sign(pair.secret_key, message, "timestamp:1\tfile:a.tar.gz");
    const std::string legacy = minisign::sign(pair.secret_key, message, "legacy", false);

    struct Case {
        const char* name;
        std::string signature;
        minisign::PublicKey key;
        std::string message;
        std::string expected_error; // empty: verifies
    };
    const Case cases[] = {
        {"prehashed", prehashed, pair.public_key, message, ""},
        {"signed over the file itself", legacy, pair.public_key, message, ""},
        {"a changed file", prehashed, pair.public_key, message + "!", "signature verification failed"},
        {"a changed file, unhashed", legacy, pair.public_key, "x" + message, "signature verification failed"},
        {"another key", prehashed, other.public_key, message, "the signature was made with a different key"},
        {"a key claiming the right id", prehashed, forged.public_key, message, "signature verification failed"},
        {"a changed trusted comment", with_line(prehashed, 2, "trusted comment: timestamp:2\tfile:a.tar.gz"),
         pair.public_key, message, "the signature's trusted comment does not verify"},
        {"a prehashed signature relabelled", algorithm(prehashed, "Ed"), pair.public_key, message,
         "signature verification failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sig = minisign::parse_signature(c.signature);
        ASSERT_TRUE(sig.ok()) << sig.error();
        auto r = minisign::verify(c.key, *sig, c.message);
        if (c.expected_error.empty())
            EXPECT_TRUE(r.ok()) << r.error();
        else {
            ASSERT_FALSE(r.ok());
            EXPECT_TRUE(r.error().starts_with(c.expected_error)) << r.error();
        }
    }
}

TEST(Minisign, FilesVerifyAsTheirBytes) {
    const auto pair = minisign::generate();
    TempDir t;
    std::string big(300000, 'x');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    auto file = t.write("a.tar.gz", big);
    auto signed_text = minisign::sign_file(pair.secret_key, file, "file:a.tar.gz");
    ASSERT_TRUE(signed_text.ok());
    EXPECT_EQ(*signed_text, minisign::sign(pair.secret_key, big, "file:a.tar.gz"));
    auto sig = minisign::parse_signature(*signed_text);
    EXPECT_TRUE(minisign::verify_file(pair.public_key, *sig, file).ok());
    auto legacy = minisign::parse_signature(minisign::sign(pair.secret_key, big, "c", false));
    EXPECT_TRUE(minisign::verify_file(pair.public_key, *legacy, file).ok());
    big[123456] ^= 1;
    t.write("a.tar.gz", big);
    EXPECT_FALSE(minisign::verify_file(pair.public_key, *sig, file).ok());
    EXPECT_FALSE(minisign::verify_file(pair.public_key, *sig, t.path() / "missing").ok());
}

TEST(Minisign, MalformedSignaturesAreRefusedWithSignatureWords) {
    const auto pair = minisign::generate();
    const std::string good = minisign::sign(pair.secret_key, "m", "c");
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"three lines", good.substr(0, good.rfind('\n', good.size() - 2) + 1)},
        {"no untrusted comment", with_line(good, 0, "comment: x")},
        {"no trusted comment", with_line(good, 2, "comment: x")},
        {"signature line not base64", with_line(good, 1, "not*base64")},
        {"signature line too short", with_line(good, 1, "RUQAAAAA")},
        {"global signature too short", with_line(good, 3, "AAAA")},
        {"signature line empty", with_line(good, 1, "")},
        {"global signature empty", with_line(good, 3, "")},
        {"unknown algorithm", algorithm(good, "Xy")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = minisign::parse_signature(c.text);
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().find("signature"), std::string::npos) << r.error();
    }
    // Line ends written on another system still read.
    std::string crlf;
    for (char ch : good)
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    auto sig = minisign::parse_signature(crlf);
    ASSERT_TRUE(sig.ok());
    EXPECT_TRUE(minisign::verify(pair.public_key, *sig, "m").ok());
}

TEST(Minisign, PublicKeysReadAsALineOrAFile) {
    const auto pair = minisign::generate();
    const std::string line = minisign::public_key_line(pair.public_key);
    struct Case {
        const char* name;
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {"key line", line, true},
        {"key line with a line end", line + "\n", true},
        {".pub file", minisign::public_key_file(pair.public_key), true},
        {"empty", "", false},
        {"not base64", "RW*?", false},
        {"too short", line.substr(0, 40), false},
        {"two lines without a comment", line + "\n" + line + "\n", false},
        {"a signature is not a key", minisign::sign(pair.secret_key, "m", "c"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto k = minisign::parse_public_key(c.text);
        EXPECT_EQ(k.ok(), c.ok);
        if (k.ok()) {
            EXPECT_EQ(k->key, pair.public_key.key);
            EXPECT_EQ(k->id, pair.public_key.id);
        } else {
            EXPECT_NE(k.error().find("public key"), std::string::npos) << k.error();
        }
    }
}

TEST(Minisign, SecretKeyFilesRoundTripAndCheckTheirSum) {
    const auto pair = minisign::generate();
    const std::string file = minisign::secret_key_file(pair.secret_key);
    auto back = minisign::parse_secret_key_file(file);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->key, pair.secret_key.key);
    EXPECT_EQ(back->id, pair.secret_key.id);
    EXPECT_FALSE(minisign::parse_secret_key_file("untrusted comment: x\nAAAA\n").ok());
    // One changed character inside the key fails the checksum (or the decoding).
    std::string damaged = file;
    auto at = damaged.find('\n') + 100;
    damaged[at] = damaged[at] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(minisign::parse_secret_key_file(damaged).ok());
}
