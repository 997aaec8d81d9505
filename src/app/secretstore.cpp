/*
 * Keeps one sign-in session per key in the desktop's Secret Service through libsecret, which is
 * opened at run time rather than linked. Load, Save and Clear start alike: get the function table,
 * check that a session bus is known, start a deadline and open a fresh service connection. They
 * then search for, store or delete items, and a failure on the way comes back as Unavailable, so
 * the caller can fall back to other storage. The session travels as a small JSON text.
 * SessionSecrets hands out one shared store unless another has been set in its place.
 */
#include "app/secretstore.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "common/ondemand.h"

namespace app {

namespace {

// Searches match this name as well as the attribute, so changing it would leave sessions saved
// earlier unfound.
constexpr const char* kSchemaName = "bg.vandrilex.Session";
constexpr const char* kKeyAttribute = "settings";
constexpr const char* kLabel = "Вандрилекс — запазена сесия за вход";

// Taking each type from the libsecret header lets the compiler check every call through the table,
// while decltype alone creates no link-time need for the library.
struct TLibSecret {
    decltype(&secret_service_get_type) service_get_type = nullptr;
    decltype(&secret_service_open_sync) service_open_sync = nullptr;
    decltype(&secret_service_search_sync) service_search_sync = nullptr;
    decltype(&secret_service_store_sync) service_store_sync = nullptr;
    decltype(&secret_collection_for_alias_sync) collection_for_alias_sync = nullptr;
    decltype(&secret_collection_get_locked) collection_get_locked = nullptr;
    decltype(&secret_item_get_locked) item_get_locked = nullptr;
    decltype(&secret_item_get_secret) item_get_secret = nullptr;
    decltype(&secret_item_delete_sync) item_delete_sync = nullptr;
    decltype(&secret_value_new) value_new = nullptr;
    decltype(&secret_value_get_text) value_get_text = nullptr;
    decltype(&secret_value_unref) value_unref = nullptr;
};

// libsecret, opened at the first keyring operation; nullptr without it.
const TLibSecret* LibSecret() {
    // The lambda runs once, at the first call, and its answer is kept, failure included: a library
    // that appears later is noticed only after a restart.
    static const TLibSecret* api = []() -> const TLibSecret* {
        void* lib = common::OpenOnDemand(VX_SECRET_SONAME);
        if (!lib) return nullptr;
        static TLibSecret l;
        using common::Resolve;
        // All or nothing: the chain stops at the first name that cannot be resolved, and a partly
        // filled table is never handed out. Callers therefore test only the table pointer, not the
        // single entries.
        const bool ok =
            Resolve(lib, "secret_service_get_type", l.service_get_type) &&
            Resolve(lib, "secret_service_open_sync", l.service_open_sync) &&
            Resolve(lib, "secret_service_search_sync", l.service_search_sync) &&
            Resolve(lib, "secret_service_store_sync", l.service_store_sync) &&
            Resolve(lib, "secret_collection_for_alias_sync", l.collection_for_alias_sync) &&
            Resolve(lib, "secret_collection_get_locked", l.collection_get_locked) &&
            Resolve(lib, "secret_item_get_locked", l.item_get_locked) &&
            Resolve(lib, "secret_item_get_secret", l.item_get_secret) &&
            Resolve(lib, "secret_item_delete_sync", l.item_delete_sync) &&
            Resolve(lib, "secret_value_new", l.value_new) &&
            Resolve(lib, "secret_value_get_text", l.value_get_text) &&
            Resolve(lib, "secret_value_unref", l.value_unref);
        return ok ? &l : nullptr;
    }();
    return api;
}

const SecretSchema* Schema() {
    // The zeroed struct matters: libsecret reads the attributes up to the first entry without a
    // name, which here is the second one.
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = kSchemaName;
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {kKeyAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// Without a bus address GIO would try to autolaunch a bus of its own; the
// keyring is simply off then.
bool SessionBusKnown() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    // No address is set, so look for the usual per-user socket: with XDG_RUNTIME_DIR
    // "/run/user/1000" it is "/run/user/1000/bus". A plain file of that name does not count.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    struct stat st {};
    return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Cancels the operation's cancellable when the time is up, so a hung service
// or a prompt that nobody answers cannot hold up the caller.
class TDeadline {
public:
    explicit TDeadline(int ms) : cancellable_(g_cancellable_new()) {
        // The thread starts in the constructor body, when the mutex, the condition variable and
        // done_ already exist.
        watcher_ = std::thread([this, ms] {
            std::unique_lock<std::mutex> lock(m_);
            // The predicate covers a spurious wake-up and a done_ set before the wait began. Only
            // a false result, time up with done_ still false, cancels.
            if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; }))
                g_cancellable_cancel(cancellable_);
        });
    }
    // Setting done_ under the mutex keeps the notification from falling between the watcher's
    // check and its sleep. The join must come before the unref, because the watcher may still be
    // using the cancellable. An operation that ends after 20 ms of 3000 does not wait out the
    // rest.
    ~TDeadline() {
        {
            std::lock_guard<std::mutex> lock(m_);
            done_ = true;
        }
        cv_.notify_one();
        watcher_.join();
        g_object_unref(cancellable_);
    }
    TDeadline(const TDeadline&) = delete;
    TDeadline& operator=(const TDeadline&) = delete;

    GCancellable* Cancellable() const { return cancellable_; }

private:
    GCancellable* cancellable_;
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread watcher_;
};

// Owns one GLib or libsecret pointer and releases it at the end of the scope. p is public so that
// calls can fill it through &error.p; it starts as null, which GLib requires of an error slot.
template <class T, void (*Free)(T*)>
struct TGPtr {
    T* p = nullptr;
    TGPtr() = default;
    explicit TGPtr(T* v) : p(v) {}
    ~TGPtr() {
        if (p) Free(p);
    }
    TGPtr(const TGPtr&) = delete;
    TGPtr& operator=(const TGPtr&) = delete;
};

// These small functions exist because the template needs a release function taking exactly T*,
// while g_object_unref takes an untyped pointer.
void FreeObject(GObject* o) {
    g_object_unref(o);
}
void FreeError(GError* e) {
    g_error_free(e);
}
void FreeTable(GHashTable* t) {
    g_hash_table_unref(t);
}
// The search result belongs to the caller entirely, so both the list nodes and the reference to
// each item are released.
void FreeItems(GList* l) {
    g_list_free_full(l, g_object_unref);
}
// The table needs no null check here: a value can only have come from a call through that same
// table.
void FreeValue(SecretValue* v) {
    LibSecret()->value_unref(v);
}

using TError = TGPtr<GError, FreeError>;
using TTable = TGPtr<GHashTable, FreeTable>;
using TItems = TGPtr<GList, FreeItems>;
using TValue = TGPtr<SecretValue, FreeValue>;

// Nothing from the bus is kept between calls; only the time limit and the search flag persist.
// Since failed_ is shared by the operations, one store object serves one operation at a time.
class TSecretServiceStore final : public TSecretStore {
public:
    explicit TSecretServiceStore(int timeoutMs) : timeoutMs_(timeoutMs) {}

    TSecretResult Load(const std::string& key, TSessionSecret& out) override {
        // out counts only with Ok. An item that is rejected for its empty sessionid may already
        // have filled the other fields.
        out = {};
        const TLibSecret* lib = LibSecret();
        if (!lib || !SessionBusKnown()) return TSecretResult::Unavailable;
        // One time limit covers the whole operation, not each call in it. Being declared before
        // the service and the items, the deadline is destroyed after them.
        TDeadline deadline(timeoutMs_);
        TGPtr<GObject, FreeObject> service(Open(deadline));
        if (!service.p) return TSecretResult::Unavailable;
        // No SECRET_SEARCH_UNLOCK: a locked item stays locked and unread
        // rather than raising an unlock prompt at start-up.
        TItems items(Search(service.p, key, SECRET_SEARCH_LOAD_SECRETS, deadline));
        // An empty result is a null list too, so only failed_ tells a failed search from one
        // without matches.
        if (failed_) return TSecretResult::Unavailable;
        bool locked = false;
        for (GList* l = items.p; l; l = l->next) {
            auto* item = static_cast<SecretItem*>(l->data);
            // A locked item is only remembered, since a later match may be open and readable.
            if (lib->item_get_locked(item)) {
                locked = true;
                continue;
            }
            TValue value(lib->item_get_secret(item));
            // The text is null when the item has no secret loaded or the secret is not text; such
            // an item is passed over.
            const gchar* text = value.p ? lib->value_get_text(value.p) : nullptr;
            if (text && Decode(text, out)) return TSecretResult::Ok;
        }
        // One locked and one damaged item give Unavailable, because the locked one might hold the
        // session; a damaged item alone gives Missing.
        return locked ? TSecretResult::Unavailable : TSecretResult::Missing;
    }

    TSecretResult Save(const std::string& key, const TSessionSecret& value) override {
        const TLibSecret* lib = LibSecret();
        if (!lib || !SessionBusKnown()) return TSecretResult::Unavailable;
        TDeadline deadline(timeoutMs_);
        TGPtr<GObject, FreeObject> service(Open(deadline));
        if (!service.p) return TSecretResult::Unavailable;
        // Creating a default keyring or unlocking it would prompt; without
        // an open default collection the file keeps the session.
        TError error;
        TGPtr<GObject, FreeObject> collection(G_OBJECT(lib->collection_for_alias_sync(
            AsService(service.p), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
            deadline.Cancellable(), &error.p)));
        // A null collection means either an error or that no default collection exists; both end
        // here.
        if (!collection.p ||
            lib->collection_get_locked(reinterpret_cast<SecretCollection*>(collection.p)))
            return TSecretResult::Unavailable;
        TTable attributes(Attributes(key));
        if (!attributes.p) return TSecretResult::Unavailable;
        const std::string text = Encode(value);
        // A length of -1 means the text ends at its NUL. That is sound for JSON, where a NUL
        // inside a string is written as an escape.
        TValue secret(lib->value_new(text.c_str(), -1, "text/plain"));
        // Storing with the same attributes updates the existing item instead of adding a second
        // one. The object path names the very collection whose lock was just checked. error is
        // still null here, as the call that returned a collection set none.
        const gboolean stored =
            lib->service_store_sync(AsService(service.p), Schema(), attributes.p,
                                    g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection.p)),
                                    kLabel, secret.p, deadline.Cancellable(), &error.p);
        return stored ? TSecretResult::Ok : TSecretResult::Unavailable;
    }

    TSecretResult Clear(const std::string& key) override {
        const TLibSecret* lib = LibSecret();
        if (!lib || !SessionBusKnown()) return TSecretResult::Unavailable;
        TDeadline deadline(timeoutMs_);
        TGPtr<GObject, FreeObject> service(Open(deadline));
        if (!service.p) return TSecretResult::Unavailable;
        // The secrets are not loaded, since deleting needs only the items themselves.
        TItems items(Search(service.p, key, SECRET_SEARCH_NONE, deadline));
        if (failed_) return TSecretResult::Unavailable;
        // No match leaves this Ok. An item that cannot be removed changes the result but does not
        // end the loop: with three items and the second locked, the first and third are still
        // deleted and the answer is Unavailable.
        TSecretResult result = TSecretResult::Ok;
        for (GList* l = items.p; l; l = l->next) {
            auto* item = static_cast<SecretItem*>(l->data);
            // Deleting a locked item would need an unlock prompt.
            TError error;
            if (lib->item_get_locked(item) ||
                !lib->item_delete_sync(item, deadline.Cancellable(), &error.p))
                result = TSecretResult::Unavailable;
        }
        return result;
    }

private:
    // A plain cast, because libsecret's own cast macro would call secret_service_get_type directly
    // and so need the library at link time.
    static SecretService* AsService(GObject* o) { return reinterpret_cast<SecretService*>(o); }

    // A service object of our own rather than the shared one, so a bus that
    // went away earlier is not reused.
    GObject* Open(const TDeadline& deadline) {
        const TLibSecret* lib = LibSecret();
        TError error;
        // Opening the session for passing secrets here puts that exchange under the deadline as
        // well. The error text is dropped; the caller sees only null.
        SecretService* service =
            lib->service_open_sync(lib->service_get_type(), nullptr, SECRET_SERVICE_OPEN_SESSION,
                                   deadline.Cancellable(), &error.p);
        return service ? G_OBJECT(service) : nullptr;
    }

    // Returns a list that the caller must free and reports errors through failed_, to be read
    // before the next search. A key that is not UTF-8 gives an empty list without failure: Save
    // refuses such a key, so nothing can be stored under it.
    GList* Search(GObject* service, const std::string& key, int flags, const TDeadline& deadline) {
        failed_ = false;
        TTable attributes(Attributes(key));
        if (!attributes.p) return nullptr;
        TError error;
        // SECRET_SEARCH_ALL asks for every match; without it only one would come back, and Clear
        // could leave others behind.
        GList* items = LibSecret()->service_search_sync(
            AsService(service), Schema(), attributes.p,
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | flags), deadline.Cancellable(),
            &error.p);
        failed_ = error.p != nullptr;
        return items;
    }

    // The schema's one attribute; its value must be UTF-8, as the service's
    // attributes are.
    static GHashTable* Attributes(const std::string& key) {
        if (!g_utf8_validate(key.c_str(), -1, nullptr)) return nullptr;
        // The table frees its keys and values with g_free, so both must be heap copies; the
        // constant itself must never be passed in.
        GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
        g_hash_table_insert(table, g_strdup(kKeyAttribute), g_strdup(key.c_str()));
        return table;
    }

    static std::string Encode(const TSessionSecret& v) {
        // Gives one line such as {"email":"e","sessionid":"s","username":"u"}. Bytes that are not
        // valid UTF-8 are replaced, where the default handler would make dump throw.
        return nlohmann::json{
            {"sessionid", v.sessionid}, {"username", v.username}, {"email", v.email}}
            .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }

    // Something else stored under our schema, or a damaged value, counts
    // as no saved session.
    static bool Decode(const char* text, TSessionSecret& out) {
        // With exceptions turned off, bad JSON yields a discarded value, which is not an object
        // and so fails the next test.
        const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
        if (!j.is_object()) return false;
        // A field that is absent or not a string reads as empty. Only sessionid is required:
        // {"sessionid":"s","email":5} is accepted with an empty e-mail.
        auto str = [&j](const char* name) {
            auto it = j.find(name);
            return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        out.sessionid = str("sessionid");
        out.username = str("username");
        out.email = str("email");
        return !out.sessionid.empty();
    }

    int timeoutMs_;
    bool failed_ = false;
};

// Not owned; null selects the Secret Service.
TSecretStore* gOverride = nullptr;

}  // namespace

std::unique_ptr<TSecretStore> MakeSecretServiceStore(int timeoutMs) {
    return std::make_unique<TSecretServiceStore>(timeoutMs);
}

TSecretStore& SessionSecrets() {
    if (gOverride) return *gOverride;
    // Built at the first call without an override and kept until exit, so the reference stays
    // valid. Building it contacts nothing: the library and the bus wait for the first operation.
    static const std::unique_ptr<TSecretStore> desktop = MakeSecretServiceStore();
    return *desktop;
}

void SetSessionSecrets(TSecretStore* store) {
    // Takes effect at the next SessionSecrets call; a reference obtained before still means the
    // former store.
    gOverride = store;
}

}  // namespace app
