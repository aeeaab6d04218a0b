/*
 * Hashes bytes as they arrive, writes bytes to a file that is synced before it is closed, and runs
 * a GET one hop at a time. The three do not call each other; the sink handed to get_following
 * receives the pieces, and its owner decides where they go. A PartFile needs open, then writes,
 * then finish, and a Sha256 takes its updates before finish. Between hops only the address and the
 * redirect count survive.
 */
#include "net/download.h"

#include "hex.h"
#include "net/url.h"
#include "util/files.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <span>
#include <system_error>

namespace net {

struct Sha256::Ctx {
    EVP_MD_CTX* md = nullptr;
};

Sha256::Sha256() : m_ctx(std::make_unique<Ctx>()) {
    m_ctx->md = EVP_MD_CTX_new();
    // A digest that cannot be set up ends the process here, so the other methods can rely on a
    // non-null, initialised context.
    if (!m_ctx->md || EVP_DigestInit_ex(m_ctx->md, EVP_sha256(), nullptr) != 1)
        std::abort();
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(m_ctx->md);
}

void Sha256::update(std::string_view bytes) {
    EVP_DigestUpdate(m_ctx->md, bytes.data(), bytes.size());
}

std::string Sha256::finish() {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(m_ctx->md, out, &len);
    return ::hex(std::span<const std::uint8_t>(out, len));
}

util::Result<void> PartFile::open(const std::filesystem::path& path) {
    m_fd.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (m_fd.get() < 0)
        return util::err(util::os_error(errno));
    return {};
}

util::Result<void> PartFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_fd.get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return util::err(util::os_error(errno));
        if (n == 0)
            return util::err("failed to write whole buffer");
        // The kernel may accept only part of the buffer: if 4096 of 10000 bytes go through, the
        // next turn offers the remaining 5904.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

util::Result<void> PartFile::finish() {
    if (::fsync(m_fd.get()) != 0) {
        // Saved first because closing the descriptor in reset may overwrite errno.
        const int e = errno;
        m_fd.reset();
        return util::err(util::os_error(e));
    }
    // Ownership is released before the close, so the descriptor is not closed a second time by
    // m_fd, even when close reports an error.
    if (::close(m_fd.release()) != 0)
        return util::err(util::os_error(errno));
    return {};
}

void remove_quietly(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

bool visible_ascii(std::string_view text) {
    for (unsigned char c : text)
        if (c != '\t' && (c < 0x20 || c > 0x7e))
            return false;
    return true;
}

Followed get_following(const Client& client, std::string url, const Follow& follow, Sink& body,
                       const Cancel* cancel) {
    int redirects = 0;
    for (;;) {
        Followed f;
        if (follow.check) {
            if (auto refusal = follow.check(url)) {
                f.end = Followed::End::Refused;
                f.refusal = std::move(*refusal);
                return f;
            }
        }
        std::optional<std::string> location;
        bool passed_on = false;
        FnSink sink(
            [&](const Head& head) {
                // Status is recorded before any decision, so a status still at 0 after send means
                // that no head arrived.
                f.status = head.status;
                if (head.status >= 300 && head.status <= 399) {
                    if (auto l = head.header("Location"); l && visible_ascii(*l))
                        location = std::string(*l);
                    return Flow::Stop;
                }
                if (head.status < 200 || head.status > 299)
                    return Flow::Stop;
                // Set before the sink is asked, so a 2xx answer ends as Body even if the sink
                // stops the transfer at its head.
                passed_on = true;
                return body.head(head);
            },
            [&](std::string_view piece) { return body.piece(piece); });
        Request request;
        request.url = url;
        f.sent = client.send(request, sink, cancel);

        if (f.status == 0) {
            f.end = Followed::End::Unreachable;
            return f;
        }
        if (f.status >= 300 && f.status <= 399) {
            if (!location) {
                f.end = Followed::End::NoLocation;
                return f;
            }
            // The count includes the redirect just received: with a limit of 3, three are followed
            // and the fourth ends the loop.
            if (++redirects > follow.max_redirects) {
                f.end = Followed::End::TooManyRedirects;
                return f;
            }
            auto next = resolve_url(url, *location);
            if (!next) {
                f.end = Followed::End::Unresolvable;
                return f;
            }
            // The resolved address goes back to the top of the loop, where the check sees it
            // before it is requested.
            url = std::move(next->text);
            continue;
        }
        f.end = passed_on ? Followed::End::Body : Followed::End::Status;
        return f;
    }
}

} // namespace net
