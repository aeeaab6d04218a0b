/*
 * Compiles the patterns that the rewrites search with and offers two plain ways of replacing text.
 * A compiled pattern stays owned by its cell, and callers only borrow the pointer. Template
 * replacement runs through replace_all, with expand writing each match, while literal replacement
 * is a substring search that needs no pattern. Both take the text by value and return it, so one
 * string can be moved through a chain of rewrites.
 */
#include "voice/text/parts.h"

#include <fmt/format.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace voice::text {
namespace {

[[noreturn]] void compile_failed(std::string_view pattern, int error, PCRE2_SIZE offset) {
    std::array<PCRE2_UCHAR, 256> message{};
    pcre2_get_error_message(error, message.data(), message.size());
    std::fputs(fmt::format("voice text regex: {} at {} in {}\n",
                           reinterpret_cast<const char*>(message.data()), offset, pattern)
                   .c_str(),
               stderr);
    std::abort();
}

// `$N` inserts group N; a group that took no part inserts nothing; `$$` is a dollar sign.
void expand(std::string_view templ, const Match& m, std::string& out) {
    for (std::size_t i = 0; i < templ.size(); ++i) {
        const char ch = templ[i];
        // A dollar sign that ends the template has nothing to select, so it is written as itself.
        if (ch != '$' || i + 1 >= templ.size()) {
            out += ch;
            continue;
        }
        if (templ[i + 1] == '$') {
            out += '$';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        int group = 0;
        // Reading stops once the number reaches 100, which keeps it from overflowing: "$1234" is
        // group 123 followed by a plain 4.
        while (j < templ.size() && templ[j] >= '0' && templ[j] <= '9' && group < 100)
            group = group * 10 + (templ[j++] - '0');
        if (j == i + 1) {
            out += ch;
            continue;
        }
        out.append(m.text(group));
        // The loop's own increment then lands on the first character after the digits.
        i = j - 1;
    }
}

} // namespace

const pcre2_code* re(PatternCell& cell, std::string_view pattern) {
    // Only the first call for a cell reads `pattern`; later calls return what that one compiled,
    // so a cell must belong to a single pattern.
    std::call_once(cell.once, [&] {
        // Line breaks are line feeds only, so that (?m)^ and . agree with how the text is written.
        std::unique_ptr<pcre2_compile_context, CompileContextFree> context(
            pcre2_compile_context_create(nullptr));
        if (context)
            pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
        int error = 0;
        PCRE2_SIZE offset = 0;
        pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                         PCRE2_UTF | PCRE2_UCP, &error, &offset, context.get());
        if (!code)
            compile_failed(pattern, error, offset);
        // The JIT is only a speed-up: where the system forbids it, the interpreter gives the same matches.
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
        cell.code.reset(code);
    });
    return cell.code.get();
}

std::string replace_template(std::string text, const pcre2_code* code, std::string_view templ) {
    return replace_all(std::move(text), code,
                       [templ](const Match& m, std::string& out) { expand(templ, m, out); });
}

std::string replace_literal(std::string text, std::string_view from, std::string_view to) {
    std::size_t pos = text.find(from);
    if (pos == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t copied = 0;
    while (pos != std::string::npos) {
        out.append(text, copied, pos - copied);
        out.append(to);
        copied = pos + from.size();
        // The search goes on behind the replaced text, so what was inserted is not searched again.
        // `from` must not be empty, since the search advances by its length.
        pos = text.find(from, copied);
    }
    out.append(text, copied);
    return out;
}

} // namespace voice::text
