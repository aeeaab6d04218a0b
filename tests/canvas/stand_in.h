// One loopback HTTPS server standing in for a Canvas site and the hosts its files live on. A test sets
// the answer for each host and path; the server records every request it was sent, headers included.
#pragma once

#include "canvas.h"
#include "support/tls_server.h"
#include "util/locked.h"

#include <fmt/format.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace canvastest {

// Each of these host names is used twice below, in the list given to pki and as a route in
// options(). A further host needs both entries.
inline constexpr const char* k_site = "canvas.sydney.edu.au";
inline constexpr const char* k_file_host = "inst-fs-syd-prod.inscloudgate.net";
inline constexpr const char* k_other_host = "files.example.com";
inline constexpr const char* k_token = "tok-7~Secret-Token";

struct Answer {
    using Headers = std::vector<std::pair<std::string, std::string>>;
    // Every parameter has a default because std::map's operator[], used in answer(), must be able
    // to make an empty entry before it is assigned.
    Answer(int status = 200, std::string body = {}, std::string content_type = "application/json", Headers headers = {},
           std::size_t chunk = 0)
        : status(status), body(std::move(body)), content_type(std::move(content_type)), headers(std::move(headers)),
          chunk(chunk) {}

    int status;
    std::string body;
    std::string content_type;
    Headers headers;
    // Sent in pieces of this many bytes without a length; 0 sends it whole with its length.
    std::size_t chunk;
};

struct Seen {
    std::string host;
    std::string target; // path and query
    httplib::Headers headers;
};

class StandIn {
  public:
    // The handler is registered before the server starts, so no request can arrive ahead of it. It
    // captures `this`, so the object must stay at one address while it serves.
    StandIn() {
        server.http.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string host = req.get_header_value("Host");
            // The request is recorded before the lookup, so seen() also lists requests that end as
            // 404. The answer is copied out, so a later answer() for the same key does not alter a
            // reply that is being sent.
            auto answer = m_state.with([&](State& s) -> std::optional<Answer> {
                s.seen.push_back({host, req.target, req.headers});
                // The key leaves out the query: "/a?x=1" finds the answer set for "/a", and the
                // query can still be checked in Seen::target.
                auto it = s.answers.find(host + req.path);
                return it == s.answers.end() ? std::nullopt : std::optional<Answer>(it->second);
            });
            if (!answer) {
                res.status = 404;
                return;
            }
            res.status = answer->status;
            for (const auto& [name, value] : answer->headers)
                res.set_header(name, value);
            if (answer->chunk == 0) {
                res.set_content(answer->body, answer->content_type);
                return;
            }
            // httplib calls the provider after this handler has returned, so the lambda has to own
            // the body itself.
            auto body = std::make_shared<std::string>(std::move(answer->body));
            const std::size_t chunk = answer->chunk;
            // `offset` counts the bytes already sent. With a 10-byte body and chunk 4 the calls
            // come with 0, 4, 8 and 10: they send 4, 4 and 2 bytes, then end the body.
            res.set_chunked_content_provider(answer->content_type, [body, chunk](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= body->size()) {
                    sink.done();
                    return true;
                }
                return sink.write(body->data() + offset, std::min(chunk, body->size() - offset));
            });
        });
        server.start();
    }

    void answer(const std::string& host, const std::string& path, Answer a) {
        m_state.with([&](State& s) { s.answers[host + path] = std::move(a); });
    }
    // A redirect from `path` on `host` to `location`, as written (relative or absolute).
    void redirect(const std::string& host, const std::string& path, const std::string& location, int status = 302) {
        answer(host, path, Answer{status, "", "text/plain", {{"Location", location}}});
    }
    // The metadata Canvas answers for file `id`; `extra` adds or replaces fields.
    void file(std::uint64_t id, const std::string& url, nlohmann::json extra = nlohmann::json::object()) {
        nlohmann::json meta = {{"id", id},          {"url", url},   {"display_name", "report.pdf"},
                               {"size", 4},         {"locked", false}, {"content-type", "application/pdf"}};
        // The update works on whole top-level fields, and a null in `extra` is stored as null, not
        // taken as a removal. `extra` must be a JSON object.
        meta.update(extra);
        // Only the metadata is set here; the content behind `url` needs its own answer().
        answer(k_site, fmt::format("/api/v1/files/{}", id), Answer{200, meta.dump()});
    }

    std::vector<Seen> seen() const {
        return m_state.with([](const State& s) { return s.seen; });
    }
    std::vector<Seen> seen_at(const std::string& host) const {
        std::vector<Seen> out;
        // The loop runs over the copy seen() returned, so moving entries out of it leaves the
        // recorded list whole. Arrival order is kept.
        for (auto& s : seen())
            if (s.host == host)
                out.push_back(std::move(s));
        return out;
    }

    net::Options options() const {
        return net::Options{pki.ca_pem, {server.route(k_site), server.route(k_file_host), server.route(k_other_host)}};
    }
    canvas::Fetch fetch(std::uint64_t cap = canvas::k_max_file_bytes) const { return canvas::Fetch{options(), cap}; }
    canvas::BaseUrl base() const { return canvas::parse_base_url(std::string("https://") + k_site).value(); }

    // Must stay declared before the server, which is built from it: members are constructed in
    // declaration order.
    testtls::Pki pki{{k_site, k_file_host, k_other_host}};
    testtls::Server server{pki};

  private:
    struct State {
        std::map<std::string, Answer> answers;
        std::vector<Seen> seen;
    };
    util::Locked<State> m_state;
};

} // namespace canvastest
