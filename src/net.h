// Outgoing HTTPS for every native feature: one set of client settings (user agent "Tuvora", HTTPS
// only, no redirects followed, a 15-second connect time-out, the caller's overall limit) and one short
// wording of a failed request. Built on libcurl with OpenSSL and the system's trusted roots.
//
// A request streams its answer into a Sink: the head (status and headers) once, then the body piece
// by piece as it arrives, so callers can bound what they read, write a download straight to disk, or
// read server-sent events. A sink can stop the transfer at any point; so can a Cancel from another
// thread.
#pragma once

#include "util/result.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net {

using Duration = std::chrono::milliseconds;

inline constexpr std::string_view k_user_agent = "Tuvora";
inline constexpr Duration k_connect_timeout = std::chrono::seconds(15);

// A request that did not complete, with its chain of causes, outermost first.
struct Failure {
    enum class Stage { Connect, Request };
    bool timed_out = false;
    Stage stage = Stage::Request;
    std::vector<std::string> causes;
};

// The short wording of a failure: "timed out" for any time-out; else the innermost cause's message;
// else "connection failed" or "request failed" by the stage it failed in.
std::string reason(const Failure& failure);

struct Header {
    std::string name;
    std::string value;
};

// The status line and headers of an answer.
struct Head {
    int status = 0;
    std::vector<Header> headers;

    // The first header of that name, compared without regard to ASCII case.
    std::optional<std::string_view> header(std::string_view name) const;
};

// A length header as a whole number: visible ASCII digits with an optional leading "+". Anything else
// (blank, signs, spaces, overflow) is not a length.
std::optional<std::uint64_t> parse_length(std::string_view text);

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<Header> headers;
    std::string body; // sent for every method but GET and HEAD
};

enum class Flow { Go, Stop };

// Receives one answer. `head` is called once, before any piece; returning Stop from either ends the
// transfer, which then reports Sent::End::Stopped.
class Sink {
  public:
    virtual ~Sink() = default;
    virtual Flow head(const Head& head) = 0;
    virtual Flow piece(std::string_view bytes) = 0;
};

// A sink made of two functions, for callers that need no state of their own.
class FnSink final : public Sink {
  public:
    FnSink(std::function<Flow(const Head&)> on_head, std::function<Flow(std::string_view)> on_piece)
        : m_head(std::move(on_head)), m_piece(std::move(on_piece)) {}
    Flow head(const Head& h) override { return m_head(h); }
    Flow piece(std::string_view bytes) override { return m_piece(bytes); }

  private:
    std::function<Flow(const Head&)> m_head;
    std::function<Flow(std::string_view)> m_piece;
};

// Stops a running transfer from another thread. The transfer notices within about a second even when
// nothing arrives. A Cancel made with a condition also stops the transfer once the condition holds; the
// condition is asked on the transfer's thread, often, so it must be cheap.
class Cancel {
  public:
    Cancel() = default;
    explicit Cancel(std::function<bool()> when) : m_when(std::move(when)) {}
    void cancel() { m_flag.store(true); }
    bool cancelled() const { return m_flag.load() || (m_when && m_when()); }

  private:
    std::atomic<bool> m_flag{false};
    std::function<bool()> m_when;
};

// How a transfer ended: the whole answer reached the sink, the sink or a Cancel stopped it, or it
// failed.
struct Sent {
    enum class End { Complete, Stopped, Failed };
    End end = End::Complete;
    Failure failure; // meaningful when Failed

    bool complete() const { return end == End::Complete; }
    bool stopped() const { return end == End::Stopped; }
    bool failed() const { return end == End::Failed; }
};

// Settings a test uses to reach a loopback server as if it were the real host: its own trusted roots
// in place of the system's, and "HOST:PORT:ADDRESS:PORT" mappings of where to connect. The program
// leaves them empty; a test build also reads them from TUVORA_TEST_CA_FILE (a PEM file) and
// TUVORA_TEST_CONNECT_TO (mappings separated by commas).
struct Options {
    std::string roots_pem;
    std::vector<std::string> connect_to;
};
Options from_environment();

class Client;

class ClientBuilder {
  public:
    // Bounds each request from its start until the whole body has arrived.
    ClientBuilder& timeout(Duration limit);
    // Bounds the wait for the next piece of the answer (its head included).
    ClientBuilder& read_timeout(Duration gap);
    // Trusts exactly these PEM roots instead of the system's.
    ClientBuilder& roots_pem(std::string pem);
    // Connects to ADDRESS:PORT whenever a request names HOST:PORT.
    ClientBuilder& connect_to(std::string mapping);
    // Ignores proxy settings from the environment.
    ClientBuilder& no_proxy();
    // Pins a host name to addresses: "HOST:PORT:ADDRESS[,ADDRESS...]", an IPv6 address in brackets. A
    // request for HOST:PORT then connects only to those addresses, while the certificate is still
    // checked against HOST.
    ClientBuilder& resolve(std::string entry);
    // Fails with "builder error" when the HTTP library refuses the settings.
    util::Result<Client> build() const;

  private:
    friend class Client;
    std::optional<Duration> m_timeout;
    std::optional<Duration> m_read_timeout;
    std::string m_roots_pem;
    std::vector<std::string> m_connect_to;
    bool m_no_proxy = false;
    std::vector<std::string> m_resolve;
};

// The fixed settings, plus the test options (by default those of the environment in a test build).
ClientBuilder client_builder(const Options& options = from_environment());
// The fixed settings with `limit` as the whole-request time-out, built.
util::Result<Client> client(Duration limit, const Options& options = from_environment());

class Client {
  public:
    // Sends one request and streams the answer into `sink`. A URL that is not "https", and a header
    // value a header cannot carry, fail before any connection is made.
    Sent send(const Request& request, Sink& sink, const Cancel* cancel = nullptr) const;

  private:
    friend class ClientBuilder;
    explicit Client(ClientBuilder settings) : m_settings(std::move(settings)) {}
    ClientBuilder m_settings;
};

// An answer collected whole, at most a given size (declared or streamed).
struct Capped {
    enum class Kind {
        Answer,    // a status and the whole body
        Offline,   // no answer, or it broke off; `failure` says why when the transfer failed
        Oversized, // the server announced or sent more than allowed; `status` is set
    };
    Kind kind = Kind::Offline;
    int status = 0;
    std::vector<Header> headers; // of the answer, when `status` is set
    std::string body;
    Failure failure;
    std::chrono::milliseconds elapsed{0};
};
Capped send_capped(const Client& client, const Request& request, std::size_t max_body);

// An answer of which only the beginning matters: the status and at most `max_body` bytes of the body;
// the transfer stops once that much has arrived. `complete` says the body was read to its end or to
// the limit, so a body that broke off can be told from a short one.
struct Prefix {
    int status = 0; // 0: no answer arrived, and `failure` says why
    std::vector<Header> headers;
    std::string body;
    bool complete = false;
    Failure failure;
    std::chrono::milliseconds elapsed{0};
};
Prefix send_prefix(const Client& client, const Request& request, std::size_t max_body);

} // namespace net
