// The release signing tool: makes the update key pair and signs update archives in minisign's format.
//
//   update_sign keygen SECRET_FILE PUBLIC_FILE   a new key pair; the secret file is created 0600 and
//                                                 never overwritten
//   update_sign sign SECRET_FILE FILE [COMMENT]  writes FILE.minisig (BLAKE2b-prehashed Ed25519)
//   update_sign verify PUBLIC_FILE FILE          checks FILE against FILE.minisig
//   update_sign public SECRET_FILE               prints the public key line of a secret key
//
// The secret key is written without a password, so its file is the secret: keep it outside the
// repository and off shared machines.
#include "updater/minisign.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string read_all(const char* path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool write_new(const char* path, const std::string& text, mode_t mode) {
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

int usage() {
    std::fprintf(stderr, "usage: update_sign keygen SECRET_FILE PUBLIC_FILE\n"
                         "       update_sign sign SECRET_FILE FILE [TRUSTED_COMMENT]\n"
                         "       update_sign verify PUBLIC_FILE FILE\n"
                         "       update_sign public SECRET_FILE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage();
    std::string command = argv[1];
    if (command == "keygen" && argc == 4) {
        auto pair = minisign::generate();
        if (!write_new(argv[2], minisign::secret_key_file(pair.secret_key), 0600)) {
            std::perror(argv[2]);
            return 1;
        }
        if (!write_new(argv[3], minisign::public_key_file(pair.public_key), 0644)) {
            std::perror(argv[3]);
            return 1;
        }
        std::printf("%s\n", minisign::public_key_line(pair.public_key).c_str());
        return 0;
    }
    if (command == "sign" && (argc == 4 || argc == 5)) {
        bool ok = false;
        auto text = read_all(argv[2], ok);
        if (!ok) {
            std::perror(argv[2]);
            return 1;
        }
        auto key = minisign::parse_secret_key_file(text);
        if (!key.ok()) {
            std::fprintf(stderr, "update_sign: %s\n", key.error().c_str());
            return 1;
        }
        std::string comment = argc == 5 ? argv[4]
                                        : "timestamp:" + std::to_string(std::time(nullptr)) + "\tfile:" +
                                              std::filesystem::path(argv[3]).filename().string();
        auto sig = minisign::sign_file(*key, argv[3], comment);
        if (!sig.ok()) {
            std::fprintf(stderr, "update_sign: %s\n", sig.error().c_str());
            return 1;
        }
        std::string out = std::string(argv[3]) + ".minisig";
        std::filesystem::remove(out);
        if (!write_new(out.c_str(), *sig, 0644)) {
            std::perror(out.c_str());
            return 1;
        }
        return 0;
    }
    if (command == "public" && argc == 3) {
        bool ok = false;
        auto text = read_all(argv[2], ok);
        auto key = ok ? minisign::parse_secret_key_file(text) : util::Result<minisign::SecretKey>(util::err("unreadable"));
        if (!key.ok()) {
            std::fprintf(stderr, "update_sign: %s: %s\n", argv[2], key.error().c_str());
            return 1;
        }
        // libsodium keeps the public key in the second half of the secret key.
        minisign::PublicKey pub;
        pub.id = key->id;
        std::copy(key->key.begin() + 32, key->key.end(), pub.key.begin());
        std::printf("%s\n", minisign::public_key_line(pub).c_str());
        return 0;
    }
    if (command == "verify" && argc == 4) {
        bool ok_key = false, ok_sig = false;
        auto pub = read_all(argv[2], ok_key);
        auto sig_text = read_all((std::string(argv[3]) + ".minisig").c_str(), ok_sig);
        if (!ok_key || !ok_sig) {
            std::fprintf(stderr, "update_sign: cannot read the key or the signature\n");
            return 1;
        }
        auto key = minisign::parse_public_key(pub);
        auto sig = minisign::parse_signature(sig_text);
        if (!key.ok() || !sig.ok()) {
            std::fprintf(stderr, "update_sign: %s\n", (!key.ok() ? key.error() : sig.error()).c_str());
            return 1;
        }
        auto r = minisign::verify_file(*key, *sig, argv[3]);
        if (!r.ok()) {
            std::fprintf(stderr, "update_sign: %s\n", r.error().c_str());
            return 1;
        }
        std::printf("signature and comment verified: %s\n", sig->trusted_comment.c_str());
        return 0;
    }
    return usage();
}
