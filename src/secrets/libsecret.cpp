#include "secrets/libsecret.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <fmt/format.h>

#include <memory>
#include <string>

namespace secrets::libsecret {
namespace {

// Items are matched on the two attributes alone, not on the schema name, so that an item written by
// another Secret Service client with the same service and account is the same item.
const SecretSchema k_schema = {
    "com.marvosten.tuvora.Secret",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct ValueUnref {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

// No Secret Service on the bus, no bus at all, no such collection, or a locked keyring: the keyring
// cannot be reached. Anything else it answered is a failure of its own.
bool unreachable(const GError* e) {
    if (e->domain == G_DBUS_ERROR)
        return true;
    if (e->domain == G_IO_ERROR)
        return e->code != G_IO_ERROR_CANCELLED;
    if (e->domain == SECRET_ERROR)
        return e->code == SECRET_ERROR_NO_SUCH_OBJECT || e->code == SECRET_ERROR_IS_LOCKED;
    return false;
}

const std::string& service() {
    static const std::string name(k_service);
    return name;
}

util::Error worded(ErrorPtr e) {
    g_dbus_error_strip_remote_error(e.get());
    const std::string description = e->message ? e->message : "unknown error";
    return util::err(unreachable(e.get()) ? unavailable(description) : failure(description));
}

class SecretService final : public Backend {
  public:
    util::Result<std::optional<std::string>> read(std::string_view name) override {
        const std::string account(name);
        GError* raw = nullptr;
        ValuePtr value(secret_password_lookup_binary_sync(&k_schema, nullptr, &raw, "service", service().c_str(),
                                                          "account", account.c_str(), nullptr));
        if (raw)
            return worded(ErrorPtr(raw));
        if (!value)
            return std::optional<std::string>{};
        gsize length = 0;
        const gchar* data = secret_value_get(value.get(), &length);
        return std::optional<std::string>(std::string(data ? data : "", data ? length : 0));
    }

    util::Result<void> store(std::string_view name, std::string_view value) override {
        const std::string account(name);
        const std::string label = fmt::format("{} ({})", k_service, name);
        ValuePtr secret(secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
        GError* raw = nullptr;
        secret_password_store_binary_sync(&k_schema, SECRET_COLLECTION_DEFAULT, label.c_str(), secret.get(), nullptr,
                                          &raw, "service", service().c_str(), "account", account.c_str(), nullptr);
        if (raw)
            return worded(ErrorPtr(raw));
        return {};
    }

    util::Result<void> erase(std::string_view name) override {
        const std::string account(name);
        GError* raw = nullptr;
        // False without an error means there was nothing to remove, which counts as removed.
        secret_password_clear_sync(&k_schema, nullptr, &raw, "service", service().c_str(), "account", account.c_str(),
                                   nullptr);
        if (raw)
            return worded(ErrorPtr(raw));
        return {};
    }
};

} // namespace

std::unique_ptr<Backend> make_backend() { return std::make_unique<SecretService>(); }

} // namespace secrets::libsecret
