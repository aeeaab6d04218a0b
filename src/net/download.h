// What every file download shares: the streaming SHA-256 of what arrived, the ".part" file a download
// is written to before it is moved into place, and a GET that follows redirects by hand so that each
// address on the way is checked before it is asked.
#pragma once

#include "net.h"
#include "util/fd.h"
#include "util/result.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace net {

// SHA-256 computed piece by piece, written as lower-case hex.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void update(std::string_view bytes);
    std::string finish();

  private:
    struct Ctx;
    std::unique_ptr<Ctx> m_ctx;
};

// The file a download is written to; the caller renames it into place once it has been checked.
class PartFile {
  public:
    // Creates the file, replacing an earlier one: a download always starts from its first byte.
    util::Result<void> open(const std::filesystem::path& path);
    bool is_open() const { return m_fd.get() >= 0; }
    util::Result<void> write(std::string_view bytes);
    // Flushes to disk and closes.
    util::Result<void> finish();

  private:
    util::Fd m_fd;
};

void remove_quietly(const std::filesystem::path& path);

// True when a header value holds only printable ASCII (space to tilde) and tabs.
bool visible_ascii(std::string_view text);

// How a GET that follows redirects ended.
struct Followed {
    enum class End {
        Body,          // a 2xx answer reached the body sink; `sent` says how its transfer ended
        Refused,       // the check refused an address; `refusal` is its text
        Unreachable,   // no answer arrived; `sent.failure` says why
        NoLocation,    // a 3xx answer without a readable location
        TooManyRedirects,
        Unresolvable,  // a location that does not resolve against the address that gave it
        Status,        // any other status, in `status`
    };
    End end = End::Unreachable;
    int status = 0;
    std::string refusal;
    Sent sent;
};

struct Follow {
    int max_redirects = 3;
    // Nothing when the address may be asked, else the refusal. Runs before every request.
    std::function<std::optional<std::string>(std::string_view url)> check;
};

// Sends GET to `url`, following up to `max_redirects` redirects (relative locations resolved against
// the address that gave them). The body sink sees only the head and pieces of the final 2xx answer.
Followed get_following(const Client& client, std::string url, const Follow& follow, Sink& body,
                       const Cancel* cancel = nullptr);

} // namespace net
