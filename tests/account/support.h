// What the account suites share: a stand-in for the maker's API server on a loopback HTTPS port, a
// log recorder, and an account over a temporary data folder with a clock the test moves by hand.
#pragma once

#include "account.h"
#include "log.h"
#include "support/log_recorder.h"
#include "support/temp_dir.h"
#include "support/test_app.h"
#include "support/tls_server.h"
#include "util/locked.h"

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace accounttest {

inline constexpr const char* k_host = "api.tuvora.marvosten.com";

// Answers each path as the test sets (404 for any path not set) and records every request.
struct FakeServer {
    struct Answer {
        int status = 200;
        std::string body;
    };
    struct Seen {
        std::string path;
        std::string body;
        httplib::Headers headers;
        std::string header(const std::string& name) const {
            auto it = headers.find(name);
            return it == headers.end() ? std::string("<absent>") : it->second;
        }
        bool has(const std::string& name) const { return headers.find(name) != headers.end(); }
    };

    testtls::Pki pki{{k_host}};
    testtls::Server server{pki};
    std::mutex mutex;
    std::map<std::string, Answer> answers;
    std::vector<Seen> seen;
    // Runs inside the handler of the next request, before it answers.
    std::function<void()> during;

    FakeServer() {
        server.http.Post(R"(/v1/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            std::function<void()> step;
            Answer answer{404, ""};
            {
                std::lock_guard lock(mutex);
                seen.push_back({req.path, req.body, req.headers});
                if (auto it = answers.find(req.path); it != answers.end())
                    answer = it->second;
                step = std::exchange(during, nullptr);
            }
            if (step)
                step();
            res.status = answer.status;
            if (!answer.body.empty())
                res.set_content(answer.body, "application/json");
        });
        server.start();
    }
    account::Route route() const { return {k_host, net::Options{pki.ca_pem, {server.route(k_host)}}}; }
    void answer(const std::string& path, int status, std::string body) {
        std::lock_guard lock(mutex);
        answers[path] = Answer{status, std::move(body)};
    }
    std::vector<Seen> requests() {
        std::lock_guard lock(mutex);
        return seen;
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return seen.size();
    }
    void forget() {
        std::lock_guard lock(mutex);
        seen.clear();
    }
};

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline unsigned mode_of(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// A test application whose data folder is inside a temporary folder.
struct DataApp {
    TempDir dir;
    TestApp app;
    DataApp() { app.p.app_data = dir.path() / "data"; }
    std::filesystem::path data() const { return app.p.app_data; }
    std::filesystem::path session_file() const { return data() / "account.json"; }
    std::filesystem::path machine_file() const { return data() / "machine.json"; }
    void write(const std::string& name, std::string_view text) const { dir.write("data/" + name, text); }
};

// A session file as the account writes it.
inline std::string session_text(const std::string& token, const std::string& name, const std::string& email) {
    return "{\n  \"token\": \"" + token + "\",\n  \"name\": \"" + name + "\",\n  \"email\": \"" + email +
           "\"\n}";
}

inline constexpr const char* k_machine = "0d6f3a52-9c1e-4b7a-8f00-5e2d41c9a7b3";
inline std::string machine_text(const std::string& id = k_machine) {
    return "{\n  \"machine\": \"" + id + "\"\n}";
}

} // namespace accounttest
