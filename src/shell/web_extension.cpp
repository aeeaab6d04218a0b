// Loaded by WebKit into the content process of every page. Byte answers of the command bridge arrive
// here as sealed shared memory with their answer id, and are read straight into an ArrayBuffer that
// is handed to the page's bridge: the bytes never travel through WebKit's messages. (The buffer cannot
// be the mapping itself: the script engine keeps array buffers in its own cage and stops the process
// when given outside memory.) Only the application's own pages, in their main world, receive them.
//
// This library runs inside WebKit's process, which is never built with sanitizers: it is built
// without them and links nothing of the program.

#include "glib_ptr.h"

#include <webkit2/webkit-web-extension.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// Names shared with src/shell/shell.cpp.
constexpr const char* k_bytes_message = "tuvora-bytes";
constexpr const char* k_app_origin = "tuvora://localhost/";
constexpr const char* k_light_scripts_key = "light-scripts";
constexpr int k_required_seals = F_SEAL_SHRINK | F_SEAL_GROW;
// Either no writes at all, or none but through the sender's own mapping that the buffer was made in.
constexpr int k_write_seals = F_SEAL_WRITE | F_SEAL_FUTURE_WRITE;

bool on_app_origin(WebKitWebPage* page) {
    const char* uri = webkit_web_page_get_uri(page);
    return uri && std::strncmp(uri, k_app_origin, std::strlen(k_app_origin)) == 0;
}

bool read_all(int fd, guint8* into, std::size_t size) {
    // Fault the whole buffer in at once rather than a page at a time as it is written: the first
    // touch of fresh memory, not the copy, is most of the cost. Kernels without it just fault on write.
    // (Asking for large pages as well made every second or third answer wait half a second while the
    // kernel found and cleared them.)
    constexpr std::uintptr_t k_page = 4096;
    auto start = (reinterpret_cast<std::uintptr_t>(into) + k_page - 1) & ~(k_page - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(into) + size) & ~(k_page - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = pread(fd, into + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads the answer into a new buffer and gives it to the page's bridge; false when the page cannot
// take it.
bool deliver(WebKitWebPage* page, WebKitUserMessage* message) {
    GVariant* params = webkit_user_message_get_parameters(message);
    GUnixFDList* fds = webkit_user_message_get_fd_list(message);
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(t)")) || !fds ||
        g_unix_fd_list_get_length(fds) != 1)
        return false;
    if (!on_app_origin(page))
        return false;
    guint64 id = 0;
    g_variant_get(params, "(t)", &id);
    int fd = g_unix_fd_list_get(fds, 0, nullptr);
    if (fd < 0)
        return false;
    // Sealed memory keeps its size while it is read, and nobody but the program that sent it can
    // write to it.
    struct stat st {};
    int seals = fcntl(fd, F_GET_SEALS);
    if (seals < 0 || (seals & k_required_seals) != k_required_seals || !(seals & k_write_seals) || fstat(fd, &st) != 0 ||
        st.st_size <= 0) {
        close(fd);
        return false;
    }
    auto size = static_cast<std::size_t>(st.st_size);

    // The main frame's lookup is deprecated for pages split across processes; the application's pages
    // are one origin with their main frame in this process.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitFrame* frame = webkit_web_page_get_main_frame(page);
    G_GNUC_END_IGNORE_DEPRECATIONS
    shell::Ref<JSCContext> js(webkit_frame_get_js_context(frame));
    shell::Ref<JSCValue> array(jsc_value_new_typed_array(js.get(), JSC_TYPED_ARRAY_UINT8, size));
    shell::Ref<JSCValue> buffer(array ? jsc_value_typed_array_get_buffer(array.get()) : nullptr);
    gsize length = 0;
    auto* data = buffer ? static_cast<guint8*>(jsc_value_array_buffer_get_data(buffer.get(), &length)) : nullptr;
    bool filled = data && length == size && read_all(fd, data, size);
    close(fd);
    jsc_context_clear_exception(js.get());

    bool delivered = false;
    shell::Ref<JSCValue> ipc(jsc_context_get_value(js.get(), "__TUVORA_IPC__"));
    if (filled && jsc_value_is_object(ipc.get()) && jsc_value_object_has_property(ipc.get(), "arrive")) {
        shell::Ref<JSCValue> key(jsc_value_new_number(js.get(), static_cast<double>(id)));
        shell::Ref<JSCValue> result(jsc_value_object_invoke_method(ipc.get(), "arrive", JSC_TYPE_VALUE, key.get(),
                                                                   JSC_TYPE_VALUE, buffer.get(), G_TYPE_NONE));
        delivered = jsc_context_get_exception(js.get()) == nullptr;
        jsc_context_clear_exception(js.get());
    }
    return delivered;
}

// Collects the page's unreachable script objects at once, in full, and hands the memory the
// allocators hold free back to the system. The engine's calls for a full collection and for its
// allocator's release are exported but not declared in its public headers, so they are looked up;
// without the first, the engine is only told that a collection would pay (its public call) and
// chooses the moment itself. Answers whether the collection was made.
bool collect(WebKitWebPage* page) {
    using Collect = void (*)(JSContextRef);
    using Scavenge = void (*)();
    static auto full = reinterpret_cast<Collect>(dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging"));
    static auto scavenge = reinterpret_cast<Scavenge>(dlsym(RTLD_DEFAULT, "pas_scavenger_run_synchronously_now"));
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitFrame* frame = webkit_web_page_get_main_frame(page);
    JSGlobalContextRef context = frame ? webkit_frame_get_javascript_global_context(frame) : nullptr;
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!context)
        return false;
    if (full)
        full(context);
    else
        JSGarbageCollect(context);
    malloc_trim(0);
    if (scavenge)
        scavenge();
    return full != nullptr;
}

// The application is one page whose screens are routes: leaving a screen drops its whole tree, as
// leaving a document would, but the engine collects it only as the page goes on allocating and keeps
// what that frees for its own reuse, so what a student has opened and closed stays held while they
// read. Once the route has rested a while the page is collected: late enough that browsing from
// screen to screen never pays for it, and once per rest.
constexpr guint k_settle_s = 10;
constexpr const char* k_settle_key = "tuvora-settle";

void on_route_changed(WebKitWebPage* page, GParamSpec*, gpointer) {
    if (!on_app_origin(page))
        return;
    // The timer lives on the page and goes with it (removing the data removes the source).
    guint source = g_timeout_add_seconds(k_settle_s, +[](gpointer data) -> gboolean {
        auto* settled = static_cast<WebKitWebPage*>(data);
        g_object_steal_data(G_OBJECT(settled), k_settle_key);
        collect(settled);
        return G_SOURCE_REMOVE;
    }, page);
    g_object_set_data_full(G_OBJECT(page), k_settle_key, GUINT_TO_POINTER(source),
                           [](gpointer id) { g_source_remove(GPOINTER_TO_UINT(id)); });
}

#ifdef TUVORA_TEST_BUILD
constexpr const char* k_collect_message = "tuvora-test-collect"; // sent by src/test_commands.cpp
constexpr const char* k_engine_message = "tuvora-test-engine";   // likewise
#endif

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
#ifdef TUVORA_TEST_BUILD
    if (std::strcmp(webkit_user_message_get_name(message), k_collect_message) == 0) {
        bool collected = collect(page);
        webkit_user_message_send_reply(
            message, webkit_user_message_new(k_collect_message, g_variant_new_boolean(collected)));
        return TRUE;
    }
    if (std::strcmp(webkit_user_message_get_name(message), k_engine_message) == 0) {
        gboolean optimising = FALSE;
        jsc_options_get_boolean(JSC_OPTIONS_USE_DFG, &optimising);
        webkit_user_message_send_reply(message,
                                       webkit_user_message_new(k_engine_message, g_variant_new_boolean(optimising)));
        return TRUE;
    }
#endif
    if (std::strcmp(webkit_user_message_get_name(message), k_bytes_message) != 0)
        return FALSE;
    bool delivered = deliver(page, message);
    webkit_user_message_send_reply(
        message, webkit_user_message_new(k_bytes_message, g_variant_new_boolean(delivered)));
    return TRUE;
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                                 const GVariant* user_data) {
    // A process of small pages that never run long scripts (Wemi's windows) starts without the
    // optimising compilers, before its engine is made: the baseline compiler runs their scripts
    // quickly enough, and the optimised code and its profiles would take several MiB for good.
    gboolean light = FALSE;
    auto* options = const_cast<GVariant*>(user_data);
    if (options && g_variant_is_of_type(options, G_VARIANT_TYPE_VARDICT) &&
        g_variant_lookup(options, k_light_scripts_key, "b", &light) && light)
        jsc_options_set_boolean(JSC_OPTIONS_USE_DFG, FALSE);
    g_signal_connect(
        extension, "page-created", G_CALLBACK(+[](WebKitWebExtension*, WebKitWebPage* page, gpointer) {
            g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
            g_signal_connect(page, "notify::uri", G_CALLBACK(on_route_changed), nullptr);
        }),
        nullptr);
}
