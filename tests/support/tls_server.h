// Loopback HTTPS for tests: a throwaway certificate authority and a server certificate made at run
// time (nothing committed), and a cpp-httplib server on 127.0.0.1 that presents it. Clients trust the
// authority through net::Options::roots_pem and reach the server under a real host name through a
// "HOST:443:127.0.0.1:PORT" mapping.
#pragma once

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace testtls {

// Builds certificates in memory and runs loopback servers on background threads that present them.
// make_cert signs both the root and the server certificate, and Pki keeps them with their keys and
// the root's PEM text. Server and RawServer each borrow a Pki to set up TLS, while Routes owns a
// Pki and a Server and answers from maps that the test and the server's threads share under a
// mutex. Silent is a bare listening socket, which RawServer also uses as its listener. Setup steps
// that go through check() end the process on failure.
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct ExtFree {
    void operator()(X509_EXTENSION* e) const { X509_EXTENSION_free(e); }
};
using Cert = std::unique_ptr<X509, X509Free>;
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// Unlike assert, this still tests its argument when NDEBUG is defined, so calls with side effects
// can be wrapped in it.
inline void check(bool ok) {
    if (!ok)
        std::abort();
}

// The context tells OpenSSL which certificates the key identifiers are computed from, so `cert`
// must have its public key before this is called. X509_add_ext stores a copy, which is why `ext`
// still frees its own; -1 appends at the end.
inline void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, ExtFree> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    check(ext != nullptr);
    check(X509_add_ext(cert, ext.get(), -1) == 1);
}

// Null `issuer` and `issuer_key` make a self-signed certificate: it names itself as issuer and is
// signed with its own key. `alt_names` is used only when `ca` is false.
inline Cert make_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, long serial, bool ca,
                      const std::string& alt_names) {
    Cert cert(X509_new());
    check(cert != nullptr);
    // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Starting an hour in the past tolerates small clock differences; the certificate expires a
    // day from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1,
                               0);
    check(X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name) == 1);
    check(X509_set_pubkey(cert.get(), key) == 1);
    X509* signer = issuer ? issuer : cert.get();
    // The subject identifier goes first because the authority identifier is taken from the
    // signer's, and for a self-signed certificate the signer is this same one.
    add_ext(cert.get(), signer, NID_subject_key_identifier, "hash");
    add_ext(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    if (ca) {
        add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        add_ext(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        add_ext(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        add_ext(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        // Clients match the host name against this list, so a name missing here fails verification
        // even if it is the CN.
        add_ext(cert.get(), signer, NID_subject_alt_name, alt_names.c_str());
    }
    // Signing comes last because the signature covers all the fields and extensions above.
    // X509_sign returns the signature's length, hence the test for more than zero.
    check(X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) > 0);
    return cert;
}

// A certificate authority and one server certificate for `hosts` (and 127.0.0.1).
struct Pki {
    Key ca_key;
    Cert ca;
    Key key;
    Cert cert;
    std::string ca_pem;

    explicit Pki(const std::vector<std::string>& hosts) {
        ca_key.reset(EVP_EC_gen("P-256"));
        key.reset(EVP_EC_gen("P-256"));
        check(ca_key && key);
        ca = make_cert(ca_key.get(), "Tuvora Test Root", nullptr, nullptr, 1, true, "");
        std::string alt = "IP:127.0.0.1";
        for (const auto& h : hosts)
            alt += ",DNS:" + h;
        // The serial differs from the root's 1 because both certificates carry the same issuer
        // name, and issuer plus serial must be unique.
        cert = make_cert(key.get(), hosts.empty() ? "localhost" : hosts.front().c_str(), ca.get(),
                         ca_key.get(), 2, false, alt);
        std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
        check(PEM_write_bio_X509(bio.get(), ca.get()) == 1);
        char* data = nullptr;
        // `data` points into the BIO's own buffer and has no terminating zero, so the text is
        // copied by length before the BIO is freed.
        long len = BIO_get_mem_data(bio.get(), &data);
        ca_pem.assign(data, static_cast<std::size_t>(len));
    }
};

// An HTTPS server on a free loopback port. Register handlers on `http` before `start`; the destructor
// stops the server and waits for its thread.
class Server {
  public:
    explicit Server(const Pki& pki) : http(pki.cert.get(), pki.key.get()) { check(http.is_valid()); }
    // stop() makes the listening thread return so that join() can finish. A server that was never
    // started has no thread to join.
    ~Server() {
        http.stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Call once. Binding happens before the thread starts, so the port is known and port() and
    // route() are usable on return; before that the port is 0.
    void start() {
        m_port = http.bind_to_any_port("127.0.0.1");
        check(m_port > 0);
        m_thread = std::thread([this] { http.listen_after_bind(); });
        // stop() only reaches a server whose accept loop is running.
        while (!http.is_running())
            std::this_thread::yield();
    }
    int port() const { return m_port; }
    // The mapping that sends requests for host:443 here.
    std::string route(const std::string& host) const {
        return host + ":443:127.0.0.1:" + std::to_string(m_port);
    }

    httplib::SSLServer http;

  private:
    int m_port = 0;
    std::thread m_thread;
};

// A loopback HTTPS server for `hosts` whose answers a test gives per address: "host/path" (the Host
// header without its port) or, for every host, "/path"; anything else gets 404. Requests are counted
// under both forms.
class Routes {
  public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // The handler is registered before start(), and start() runs in the body, when the mutex and
    // maps that the handler uses already exist.
    explicit Routes(const std::vector<std::string>& hosts) : pki(hosts), server(pki) {
        server.http.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            // "a.test:443" becomes "a.test"; without a colon, find gives npos and substr keeps the
            // whole value.
            const std::string host = req.get_header_value("Host").substr(0, req.get_header_value("Host").find(':'));
            Handler h;
            {
                // The lock covers only the counting and the lookup. The handler is copied out and
                // runs unlocked, so it may call on() or count() without deadlock and a slow one
                // does not hold up other requests.
                std::lock_guard lock(m_mutex);
                ++m_hits[host + req.path];
                ++m_hits[req.path];
                ++m_total;
                // An answer for this host wins over one given for the bare path.
                if (auto it = m_handlers.find(host + req.path); it != m_handlers.end())
                    h = it->second;
                else if (auto any = m_handlers.find(req.path); any != m_handlers.end())
                    h = any->second;
            }
            if (h)
                h(req, res);
            else
                res.status = 404;
        });
        server.start();
    }
    // Replaces an earlier answer for the address, also while the server runs; a request that has
    // already copied the old handler finishes with it.
    void on(const std::string& address, Handler h) {
        std::lock_guard lock(m_mutex);
        m_handlers[address] = std::move(h);
    }
    void serve(const std::string& address, std::string bytes, std::string type = "application/octet-stream") {
        on(address, [bytes = std::move(bytes), type = std::move(type)](const httplib::Request&, httplib::Response& res) {
            res.set_content(bytes, type);
        });
    }
    void redirect(const std::string& address, std::string location, int status = 302) {
        on(address, [location = std::move(location), status](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_header("Location", location);
        });
    }
    // Requests answered with 404 count too. An address never requested gives 0, because operator[]
    // inserts a zero entry.
    int count(const std::string& address) {
        std::lock_guard lock(m_mutex);
        return m_hits[address];
    }
    // Each request adds one here but one to both of its forms in m_hits: a single GET of a.test/x
    // gives count("a.test/x") 1, count("/x") 1 and total() 1.
    int total() {
        std::lock_guard lock(m_mutex);
        return m_total;
    }

    // Declared before `server`, which is constructed from it.
    Pki pki;
    Server server;

  private:
    std::mutex m_mutex;
    std::map<std::string, Handler> m_handlers;
    std::map<std::string, int> m_hits;
    int m_total = 0;
};

// A loopback port that accepts connections into its backlog and never says a word.
class Silent {
  public:
    Silent() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        check(m_fd >= 0);
        // Zeroing leaves the port at 0, so the kernel picks a free one at bind; getsockname below
        // reads it back.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        check(::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0);
        // The kernel completes TCP connections into the backlog without accept(), so a client
        // connects and then waits for bytes that do not come.
        check(::listen(m_fd, 16) == 0);
        socklen_t len = sizeof addr;
        check(::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0);
        m_port = ntohs(addr.sin_port);
    }
    ~Silent() { ::close(m_fd); }
    Silent(const Silent&) = delete;
    Silent& operator=(const Silent&) = delete;
    int port() const { return m_port; }
    // Still owned by this object: a caller may accept on it but must not close it.
    int fd() const { return m_fd; }
    // Whether a connection is waiting in the backlog.
    bool contacted() const {
        // A listening socket polls readable while a connection waits. The zero timeout returns at
        // once, and nothing is accepted, so asking does not use up the connection.
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }

  private:
    int m_fd = -1;
    int m_port = 0;
};

// An HTTPS server for answers that cpp-httplib cannot write (trailers, odd framing): it accepts one
// connection, reads the request head and writes `answer` as given, then closes.
class RawServer {
  public:
    RawServer(const Pki& pki, std::string answer) : m_answer(std::move(answer)) {
        m_ctx = SSL_CTX_new(TLS_server_method());
        check(m_ctx && SSL_CTX_use_certificate(m_ctx, pki.cert.get()) == 1 &&
              SSL_CTX_use_PrivateKey(m_ctx, pki.key.get()) == 1);
        // Started last, because serve_one uses the context, the answer and the listener.
        m_thread = std::thread([this] { serve_one(); });
    }
    ~RawServer() {
        // serve_one blocks in accept() until a client connects, so a test must make its one
        // connection before this object ends. The context is freed only after the thread is done
        // with it.
        m_thread.join();
        SSL_CTX_free(m_ctx);
    }
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;
    int port() const { return m_listener.port(); }
    std::string route(const std::string& host) const {
        return host + ":443:127.0.0.1:" + std::to_string(port());
    }

  private:
    void serve_one() {
        const int fd = ::accept(m_listener.fd(), nullptr, nullptr);
        check(fd >= 0);
        SSL* ssl = SSL_new(m_ctx);
        SSL_set_fd(ssl, fd);
        // When the handshake fails, for instance because the client rejects the certificate,
        // nothing is written and the connection is just closed.
        if (SSL_accept(ssl) == 1) {
            std::string head;
            char buf[4096];
            // Searches all the bytes so far, since the blank line may be split across reads, such
            // as "\r\n\r" and then "\n". If the client stops early, the answer is still written.
            while (head.find("\r\n\r\n") == std::string::npos) {
                const int n = SSL_read(ssl, buf, sizeof buf);
                if (n <= 0)
                    break;
                head.append(buf, static_cast<std::size_t>(n));
            }
            SSL_write(ssl, m_answer.data(), static_cast<int>(m_answer.size()));
            // Sends the TLS close notice, which lets the client tell a finished answer from a cut
            // connection.
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ::close(fd);
    }

    Silent m_listener;
    std::string m_answer;
    SSL_CTX* m_ctx = nullptr;
    std::thread m_thread;
};

} // namespace testtls
