// The command bridge between pages and native code: script messages in and their envelopes out,
// byte answers stashed for a fetch or handed over in sealed memory, the ipc: scheme for raw bodies,
// and the queue of channel messages and events delivered to pages.
#include "shell/shell_internal.h"

#include "permissions.h"
#include "shell/glib_ptr.h"

#include <libsoup/soup.h>

#include <fmt/format.h>

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

namespace shell {

namespace {

constexpr const char* k_bytes_message = "tuvora-bytes";
// How long after a page's message its script context is surely still the one WebKit holds: WebKit
// lets it go after ten idle seconds.
constexpr std::int64_t k_context_fresh_us = 5 * G_USEC_PER_SEC;

// The most one ipc: call may carry: above the largest file the interface writes or imports at once
// (768 MiB), below what would exhaust memory in one call.
constexpr std::size_t k_ipc_body_cap = std::size_t{1} << 30;
// A byte answer the page never fetched is dropped after this long.
constexpr guint k_stash_life_seconds = 120;

using ReplyRef = Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

// Answers the page with `text`, made in `js`; the page receives a copy of the value.
void return_in(JSCContext* js, WebKitScriptMessageReply* reply, const std::string& text) {
    Ref<JSCValue> value(jsc_value_new_string(js, text.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
}

std::size_t ipc_body_cap() {
#ifdef TUVORA_TEST_BUILD
    // End-to-end tests show the refusal without sending a gigabyte.
    if (const char* v = g_getenv("TUVORA_TEST_IPC_BODY_CAP"))
        return std::strtoull(v, nullptr, 10);
#endif
    return k_ipc_body_cap;
}

// A request made by a frame of another origin carries that origin: refuse it even inside an
// application page (no frame may be embedded, but the check does not rely on that).
bool from_app_frame(WebKitURISchemeRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    return !origin || std::string_view(origin) == "tuvora://localhost";
}

std::string dump(const nlohmann::ordered_json& j) {
    // Invalid UTF-8 from a body becomes U+FFFD rather than failing the whole answer.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool on_app_origin(WebKitWebView* web) {
    const char* uri = webkit_web_view_get_uri(web);
    return uri && std::string_view(uri).substr(0, k_origin_prefix.size()) == k_origin_prefix;
}

// WebKit settles the promise of a page's message when its reply arrives, outside any task of the
// page's, and leaves the page's reactions to it waiting for the next script that runs there. When that
// is a listener of a student's input, they run between its listeners, and what they redraw can undo
// the input before the page's own listener reads it (a choice in a list put back). A script run in
// the page straight after each reply runs them first: nothing reaches the page between the two.
void let_page_react(WebKitWebView* web) {
    webkit_web_view_evaluate_javascript(web, "0", 1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

} // namespace

Shell::ByteRoutes Shell::byte_routes() const {
    return m_byte_routes.with([](const ByteRoutes& r) { return r; });
}

Shell::Held Shell::held(const std::string& label) const {
    Held held;
    for (const auto& [id, view] : m_views)
        if (view->label == label) {
            held.channels += view->channels->count();
            held.stashed += m_stash.with([id = id](const Stash& s) {
                return static_cast<std::size_t>(
                    std::count_if(s.items.begin(), s.items.end(), [&](const auto& kv) { return kv.second.view == id; }));
            });
        }
    return held;
}

cmd::Call Shell::make_call(View& view, std::string name, cmd::Payload payload) {
    cmd::Call call;
    call.name = std::move(name);
    call.payload = std::move(payload);
    call.caller = view.label;
    call.app = this;
    std::uint64_t view_id = view.id;
    call.open_channel = [this, view_id, channels = view.channels](std::uint64_t channel_id) -> cmd::ChannelPtr {
        struct PageChannel final : cmd::Channel {
            Shell* shell;
            std::uint64_t view, id;
            std::shared_ptr<PageChannels> book;
            PageChannels::Flag flag;
            PageChannel(Shell* s, std::uint64_t v, std::uint64_t i, std::shared_ptr<PageChannels> b)
                : shell(s), view(v), id(i), book(std::move(b)), flag(book->open(i)) {}
            ~PageChannel() override {
                flag.reset();
                book->release(id);
            }
            void send(const nlohmann::ordered_json& message) override {
                shell->enqueue(view, nlohmann::ordered_json{{"c", id}, {"m", message}});
            }
            bool closed() const override { return flag->load(); }
        };
        return std::make_shared<PageChannel>(this, view_id, channel_id, channels);
    };
    return call;
}

void Shell::dispatch(View& view, cmd::Call call, cmd::Reply reply) {
    (void)view;
    std::string name = call.name;
    bool handled = false;
    if (name.rfind("plugin:", 0) == 0) {
        handled = m_plugins && m_plugins(call, reply);
    } else if (m_table.contains(name) && !permissions::command_granted(name, call.caller)) {
        // Each window calls only the commands its pages need (the grant table).
        reply(cmd::fail(permissions::refusal(name, call.caller)));
        return;
    } else {
        handled = m_table.dispatch(std::move(call), reply);
    }
    if (!handled)
        reply(cmd::fail(cmd::not_found_message(name)));
}

void Shell::on_script_message(View& view, JSCContext* js, const std::string& text, WebKitScriptMessageReply* reply) {
    // Reply with a JSON text; the page's bridge turns it into a value, an error or a byte fetch.
    if (m_message_context.get() != js)
        m_message_context.reset(JSC_CONTEXT(g_object_ref(js)));
    m_message_at = g_get_monotonic_time();
    auto pending = std::make_shared<ReplyRef>(webkit_script_message_reply_ref(reply));
    auto respond = [this, view_id = view.id, pending](const nlohmann::ordered_json& j) {
        return_reply(view_id, pending->get(), dump(j));
    };
    cmd::Reply answer([this, view_id = view.id, respond](cmd::Outcome outcome) {
        // A byte answer is sealed (a large one in the memory it was made in, a small one copied) by
        // the thread that answered, for the page's content process to read.
        int fd = -1;
        if (m_shared_bytes && outcome.ok())
            if (auto* bytes = std::get_if<cmd::Bytes>(&*outcome); bytes && !bytes->empty())
                fd = util::share(*bytes);
        post_main([this, view_id, respond, fd, outcome = std::move(outcome)]() mutable {
            nlohmann::ordered_json j = envelope(view_id, std::move(outcome));
            if (fd >= 0 && j.contains("bytes"))
                send_shared(view_id, j["bytes"].get<std::uint64_t>(), fd, respond);
            else
                respond(j);
        });
    });

    if (!on_app_origin(view.web)) {
        answer(cmd::fail("calls are accepted only from the application's own pages"));
        return;
    }
    nlohmann::ordered_json message = nlohmann::ordered_json::parse(text, nullptr, false);
    // The page closed a channel: work that streams into it may stop.
    if (message.is_object() && message.contains("drop") && message["drop"].is_number_unsigned()) {
        view.channels->close(message["drop"].get<std::uint64_t>());
        answer(cmd::ok());
        return;
    }
    if (message.is_discarded() || !message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
        answer(cmd::fail("malformed call"));
        return;
    }
    std::string name = message["cmd"].get<std::string>();
    nlohmann::ordered_json args = message.contains("args") ? message["args"] : nlohmann::ordered_json::object();
    dispatch(view, make_call(view, std::move(name), cmd::Payload(std::move(args))), std::move(answer));
}

void Shell::return_reply(std::uint64_t view_id, WebKitScriptMessageReply* reply, const std::string& text) {
    // Made in the context WebKit holds now (see m_message_context).
    if (m_message_context && g_get_monotonic_time() - m_message_at < k_context_fresh_us) {
        return_in(m_message_context.get(), reply, text);
        if (View* view = find_view(view_id); view && view->web)
            let_page_react(view->web);
        return;
    }
    // The pages have been quiet a while, and WebKit may have let that context go (a slow command's
    // answer, a channel's last word). A value WebKit reads back from the page is made in the context it
    // holds, making one anew if it must, and the reply is made there at once.
    m_message_context.reset();
    View* view = find_view(view_id);
    if (!view || !view->web)
        return; // the page has gone, and nobody waits for the reply
#ifdef TUVORA_TEST_BUILD
    ++m_late_replies;
#endif
    struct Late {
        ReplyRef reply;
        std::string text;
    };
    webkit_web_view_evaluate_javascript(
        view->web, "0", -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Late> late(static_cast<Late*>(data));
            Ref<JSCValue> read(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr));
            if (!read) {
                webkit_script_message_reply_return_error_message(late->reply.get(),
                                                                 "the program's answer could not reach the page");
                let_page_react(WEBKIT_WEB_VIEW(source));
                return;
            }
            return_in(jsc_value_get_context(read.get()), late->reply.get(), late->text);
            let_page_react(WEBKIT_WEB_VIEW(source));
        },
        new Late{ReplyRef(webkit_script_message_reply_ref(reply)), text});
}

void Shell::let_quiet_context_go() {
    // Once the pages are quiet no reply is made in it, and WebKit's own hold on it goes soon after:
    // the script engine behind it is freed with both.
    if (g_get_monotonic_time() - m_message_at >= k_context_fresh_us)
        m_message_context.reset();
}

nlohmann::ordered_json Shell::envelope(std::uint64_t view_id, cmd::Outcome outcome) {
    if (!outcome.ok())
        return {{"err", outcome.error()}};
    if (auto* bytes = std::get_if<cmd::Bytes>(&*outcome))
        return {{"bytes", stash_bytes(view_id, std::move(*bytes))}};
    return {{"ok", std::move(std::get<nlohmann::ordered_json>(*outcome))}};
}

void Shell::send_shared(std::uint64_t view_id, std::uint64_t bytes_id, int fd,
                        std::function<void(const nlohmann::ordered_json&)> respond) {
    // The stashed copy stays until the page's content process confirms it has read the bytes; if it
    // cannot (no extension there, or not the application's page), the page fetches the bytes instead.
    nlohmann::ordered_json fetch{{"bytes", bytes_id}};
    View* view = find_view(view_id);
    if (!view) {
        ::close(fd);
        respond(fetch);
        return;
    }
    Ref<GUnixFDList> fds(g_unix_fd_list_new_from_array(&fd, 1)); // takes the descriptor
    WebKitUserMessage* message =
        webkit_user_message_new_with_fd_list(k_bytes_message, g_variant_new("(t)", bytes_id), fds.get());
    struct Sent {
        Shell* shell;
        std::uint64_t id;
        std::function<void(const nlohmann::ordered_json&)> respond;
    };
    webkit_web_view_send_message_to_page(
        view->web, message, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Sent> sent(static_cast<Sent*>(data));
            Ref<WebKitUserMessage> back(
                webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, nullptr));
            GVariant* params = back ? webkit_user_message_get_parameters(back.get()) : nullptr;
            bool shared =
                params && g_variant_is_of_type(params, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(params);
            if (!shared) {
                sent->respond({{"bytes", sent->id}});
                return;
            }
            sent->shell->m_stash.with([&](Stash& s) { s.items.erase(sent->id); });
#ifdef TUVORA_TEST_BUILD
            sent->shell->m_byte_routes.with([](ByteRoutes& r) { ++r.shared; });
#endif
            sent->respond({{"shared", sent->id}});
        },
        new Sent{this, bytes_id, std::move(respond)});
}

std::uint64_t Shell::stash_bytes(std::uint64_t view_id, cmd::Bytes bytes) {
    bool sweep = false;
    std::uint64_t id = m_stash.with([&](Stash& s) {
        std::uint64_t id = s.next++;
        s.items.emplace(id, Stash::Item{view_id, std::move(bytes), std::chrono::steady_clock::now()});
        sweep = !std::exchange(s.sweeping, true);
        return id;
    });
    if (sweep)
        g_timeout_add_seconds(
            k_stash_life_seconds, [](gpointer self) -> gboolean { return static_cast<Shell*>(self)->sweep_stash(); },
            this);
    return id;
}

bool Shell::sweep_stash() {
    auto cutoff = std::chrono::steady_clock::now() - std::chrono::seconds(k_stash_life_seconds);
    return m_stash.with([&](Stash& s) {
        std::erase_if(s.items, [&](const auto& kv) { return kv.second.stashed <= cutoff; });
        s.sweeping = !s.items.empty();
        return s.sweeping;
    });
}

void Shell::on_ipc_request(WebKitURISchemeRequest* request) {
    WebKitWebView* web = webkit_uri_scheme_request_get_web_view(request);
    auto* view = web ? static_cast<View*>(g_object_get_data(G_OBJECT(web), k_view_key)) : nullptr;
    const std::vector<std::pair<std::string, std::string>> cors{{"Access-Control-Allow-Origin", "tuvora://localhost"}};
    if (!view || !on_app_origin(web) || !from_app_frame(request)) {
        finish_bytes(request, "calls are accepted only from the application's own pages", "text/plain", cors, 403);
        return;
    }
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (!path.empty() && path.front() == '/')
        path.erase(0, 1);

    if (path.rfind("__bytes/", 0) == 0) {
        std::uint64_t id = std::strtoull(path.c_str() + 8, nullptr, 10);
        std::optional<cmd::Bytes> bytes = m_stash.with([&](Stash& s) -> std::optional<cmd::Bytes> {
            auto it = s.items.find(id);
            if (it == s.items.end() || it->second.view != view->id)
                return std::nullopt;
            cmd::Bytes b = std::move(it->second.bytes);
            s.items.erase(it);
            return b;
        });
        if (!bytes) {
            finish_bytes(request, "no such answer", "text/plain", cors, 404);
            return;
        }
#ifdef TUVORA_TEST_BUILD
        m_byte_routes.with([](ByteRoutes& r) { ++r.fetched; });
#endif
        finish_bytes(request, std::string(bytes->begin(), bytes->end()), "application/octet-stream", cors);
        return;
    }

    Text decoded(g_uri_unescape_string(path.c_str(), nullptr));
    std::string name = decoded ? decoded.get() : "";
    // The body is read whole before the call runs; one that fails part way or passes the cap is refused
    // rather than handed on cut short.
    cmd::Bytes body;
    if (Ref<GInputStream> in{webkit_uri_scheme_request_get_http_body(request)}) {
        const std::size_t cap = ipc_body_cap();
        char buf[65536];
        gssize n;
        Error error;
        while ((n = g_input_stream_read(in.get(), buf, sizeof buf, nullptr, error.out())) > 0) {
            if (body.size() + static_cast<std::size_t>(n) > cap) {
                finish_bytes(request, fmt::format("the call's body is larger than the {} MiB a call may carry", cap >> 20),
                             "text/plain", cors, 413);
                return;
            }
            body.insert(body.end(), buf, buf + n);
        }
        if (n < 0) {
            finish_bytes(request, fmt::format("the call's body could not be read: {}", error.message("read failed")),
                         "text/plain", cors, 400);
            return;
        }
    }

    // Raw calls are answered with the same envelope as other calls; a byte answer is stashed and
    // fetched like any other.
    std::shared_ptr<WebKitURISchemeRequest> held(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)),
                                                 Release<g_object_unref>());
    std::uint64_t view_id = view->id;
    cmd::Reply answer([this, held, cors, view_id](cmd::Outcome outcome) {
        post_main([this, held, cors, view_id, outcome = std::move(outcome)]() mutable {
            finish_bytes(held.get(), dump(envelope(view_id, std::move(outcome))), "application/json", cors);
        });
    });
    cmd::Call call = make_call(*view, std::move(name), cmd::Payload(std::move(body)));
    if (const char* uri = webkit_uri_scheme_request_get_uri(request)) {
        if (Owned<GUri, g_uri_unref> parsed{g_uri_parse(uri, G_URI_FLAGS_ENCODED_QUERY, nullptr)}) {
            if (const char* q = g_uri_get_query(parsed.get())) {
                if (Owned<GHashTable, g_hash_table_unref> params{
                        g_uri_parse_params(q, -1, "&", G_URI_PARAMS_NONE, nullptr)}) {
                    if (auto* args = static_cast<const char*>(g_hash_table_lookup(params.get(), "args"))) {
                        auto meta = nlohmann::ordered_json::parse(args, nullptr, false);
                        if (meta.is_object())
                            call.meta = std::move(meta);
                    }
                }
            }
        }
    }
    dispatch(*view, std::move(call), std::move(answer));
}

void Shell::enqueue(std::uint64_t view_id, nlohmann::ordered_json message) {
    bool schedule = m_outbound.with([&](Outbound& o) {
        o.queues[view_id].push_back(std::move(message));
        return !std::exchange(o.scheduled, true);
    });
    if (schedule)
        invoke_on_loop([this] { flush_outbound(); });
}

void Shell::flush_outbound() {
    auto queues = m_outbound.with([](Outbound& o) {
        o.scheduled = false;
        return std::exchange(o.queues, {});
    });
    for (auto& [id, messages] : queues) {
        View* view = find_view(id);
        // A page not yet loaded has no bridge to take them (and a script run in its view would start
        // a content process for it ahead of its page).
        if (!view || messages.empty() || view->held)
            continue;
        std::string script = "window.__TUVORA_IPC__&&window.__TUVORA_IPC__.deliver(" +
                             dump(nlohmann::ordered_json(std::move(messages))) + ")";
        webkit_web_view_evaluate_javascript(view->web, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    }
}

void Shell::emit(std::string_view event, const nlohmann::ordered_json& payload, std::string_view label) {
    nlohmann::ordered_json message{{"e", event}, {"p", payload}};
    auto send = [this, message, target = std::string(label)] {
        for (auto& [id, view] : m_views)
            if (target.empty() || view->label == target)
                enqueue(id, message);
    };
    post_main(std::move(send));
}

} // namespace shell
