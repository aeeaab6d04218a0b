// One loopback HTTPS server standing in for the AI providers and the maker's API server at once: the
// test's authority vouches for every real host name, and each name is routed to the same port. A test
// scripts the answer of each path (status, body pieces, a hang-up or a hold) and reads back what was
// asked.
#pragma once

#include "net.h"
#include "support/tls_server.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace aitest {

// A loopback port with nothing listening on it.
inline int closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    testtls::check(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0);
    socklen_t len = sizeof addr;
    testtls::check(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0);
    ::close(fd);
    return ntohs(addr.sin_port);
}

inline const std::vector<std::string> k_hosts = {"api.anthropic.com", "api.openai.com",
                                                 "generativelanguage.googleapis.com", "api.x.ai",
                                                 "api.tuvora.marvosten.com"};

struct Script {
    int status = 200;
    std::string content_type = "text/event-stream";
    std::vector<std::string> pieces; // written one by one, each flushed
    enum class Then { End, HangUp, Hold } then = Then::End;
};

struct Seen {
    std::string method;
    std::string path;
    std::string body;
    httplib::Headers headers;

    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string("<absent>") : it->second;
    }
};

class FakeHosts {
  public:
    FakeHosts() {
        // A client that leaves mid-answer must not end the test process.
        std::signal(SIGPIPE, SIG_IGN);
        auto handler = [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); };
        server.http.Post(R"(/.*)", handler);
        server.http.Get(R"(/.*)", handler);
        server.start();
    }

    net::Options options() const {
        net::Options o{pki.ca_pem, {}};
        for (const auto& h : k_hosts)
            o.connect_to.push_back(server.route(h));
        return o;
    }
    // Options that send every host to `port` on the loopback address instead.
    net::Options options_to(int port) const {
        net::Options o{pki.ca_pem, {}};
        for (const auto& h : k_hosts)
            o.connect_to.push_back(h + ":443:127.0.0.1:" + std::to_string(port));
        return o;
    }

    void script(const std::string& path, Script s) {
        std::lock_guard lock(m_mutex);
        m_scripts[path] = std::move(s);
    }
    std::vector<Seen> seen() {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }
    std::size_t count() {
        std::lock_guard lock(m_mutex);
        return m_seen.size();
    }
    // Whether a held answer found its client gone.
    bool client_left() const { return m_client_left.load(); }
    void reset() {
        std::lock_guard lock(m_mutex);
        m_scripts.clear();
        m_seen.clear();
        m_client_left = false;
    }

    testtls::Pki pki{k_hosts};
    testtls::Server server{pki};

  private:
    void answer(const httplib::Request& req, httplib::Response& res) {
        Script s{404, "application/json", {}, Script::Then::End};
        {
            std::lock_guard lock(m_mutex);
            m_seen.push_back({req.method, req.path, req.body, req.headers});
            if (auto it = m_scripts.find(req.path); it != m_scripts.end())
                s = it->second;
        }
        res.status = s.status;
        if (s.then == Script::Then::End && (s.status < 200 || s.status > 299)) {
            std::string all;
            for (const auto& p : s.pieces)
                all += p;
            res.set_content(all, s.content_type);
            return;
        }
        res.set_chunked_content_provider(
            s.content_type, [this, s, next = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
                if (next < s.pieces.size()) {
                    const auto& piece = s.pieces[next++];
                    return sink.write(piece.data(), piece.size());
                }
                switch (s.then) {
                case Script::Then::End: sink.done(); return true;
                case Script::Then::HangUp: return false;
                case Script::Then::Hold: break;
                }
                // Comments keep the answer going (and find out when the client has gone) for at most
                // twenty seconds.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (std::chrono::steady_clock::now() < until) {
                    if (!sink.write(":\n\n", 3)) {
                        m_client_left = true;
                        return false;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                sink.done();
                return true;
            });
    }

    std::mutex m_mutex;
    std::map<std::string, Script> m_scripts;
    std::vector<Seen> m_seen;
    std::atomic<bool> m_client_left{false};
};

} // namespace aitest
