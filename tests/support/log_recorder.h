#pragma once

#include "log.h"
#include "util/locked.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Records what the program logs at Info and above while it lives; the sink may be called from any
// thread.
struct LogRecorder {
    std::shared_ptr<util::Locked<std::vector<tlog::Record>>> records =
        std::make_shared<util::Locked<std::vector<tlog::Record>>>();
    LogRecorder() {
        tlog::set_sink([r = records](const tlog::Record& rec) { r->with([&](auto& v) { v.push_back(rec); }); },
                       tlog::Level::Info);
    }
    ~LogRecorder() { tlog::set_sink({}); }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    std::vector<tlog::Record> all() const {
        return records->with([](const auto& v) { return v; });
    }
    // What was recorded so far, leaving the recorder empty.
    std::vector<tlog::Record> take() {
        return records->with([](auto& v) { return std::exchange(v, {}); });
    }
    std::vector<std::string> texts(tlog::Level level) const {
        std::vector<std::string> out;
        for (const auto& r : all())
            if (r.level == level)
                out.push_back(r.text);
        return out;
    }
    bool mentions(std::string_view needle) const {
        for (const auto& r : all())
            if (r.text.find(needle) != std::string::npos)
                return true;
        return false;
    }
};
