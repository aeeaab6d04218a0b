// The block rule of the chat stream's event parser as literally put: after every piece, look for the
// first block end from the very start of what is left, and cut the consumed bytes off the front. It is
// quadratic on small pieces, so the program does not use it; the tests hold the real parser to it and
// the benchmark compares the two.
#pragma once

#include "claude.h"
#include "util/text.h"

#include <string>
#include <string_view>
#include <vector>

namespace ssetest {

struct LiteralParser {
    std::string buf;

    std::vector<claude::SseEvent> push(std::string_view bytes) {
        std::vector<claude::SseEvent> out;
        buf.append(bytes);
        for (;;) {
            std::size_t at = std::string::npos, length = 0;
            for (std::size_t i = 0; i + 1 < buf.size(); ++i) {
                if (buf[i] == '\n' && buf[i + 1] == '\n') {
                    at = i, length = 2;
                    break;
                }
                if (i + 3 < buf.size() && buf.compare(i, 4, "\r\n\r\n") == 0) {
                    at = i, length = 4;
                    break;
                }
            }
            if (at == std::string::npos)
                break;
            auto e = claude::parse_block(util::utf8_lossy(std::string_view(buf).substr(0, at)));
            buf.erase(0, at + length);
            if (e)
                out.push_back(std::move(*e));
        }
        return out;
    }

    std::optional<claude::SseEvent> finish() {
        std::string rest = util::utf8_lossy(buf);
        buf.clear();
        while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n'))
            rest.pop_back();
        return claude::parse_block(rest);
    }
};

} // namespace ssetest
