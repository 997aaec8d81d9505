// libcurl opened on demand: the program's executable links these forwarding
// functions instead of libcurl itself, so that libcurl and the TLS, Kerberos,
// LDAP and SSH libraries under it are neither loaded nor relocated before the
// first window; the first request (on a job thread) opens it. Without the
// library every call fails as libcurl does when it cannot initialise. The
// test binaries link libcurl directly.
// The calls below are the forwarding functions themselves, not the header's
// type-checking macros.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>

#include "common/ondemand.h"

#ifndef VX_CURL_SONAME
#error "VX_CURL_SONAME must name the libcurl to open"
#endif

namespace {

// Addresses of the library's functions, one member for each forwarding function below. Each type
// is taken with decltype from curl.h's own declaration, so a pointer cannot drift from the
// signature that callers compile against. A new libcurl call needs three additions that belong
// together: a member here, a Resolve line in Open and a forwarding function.
struct TCurlApi {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_reset) easy_reset = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_strerror) multi_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

// Fills the table and hands out its address only when the library opened and every name was found.
// The table is static because callers keep using the pointer after this returns.
const TCurlApi* Open() {
    void* lib = common::OpenOnDemand(VX_CURL_SONAME);
    if (!lib) return nullptr;
    static TCurlApi api;
    using common::Resolve;
    // The && chain stops at the first name that is not found and leaves the later pointers null.
    // The null result below keeps such a half-filled table from being used, so the forwarding
    // functions test only the table pointer and not each member.
    const bool ok = Resolve(lib, "curl_global_init", api.global_init) &&
                    Resolve(lib, "curl_easy_init", api.easy_init) &&
                    Resolve(lib, "curl_easy_cleanup", api.easy_cleanup) &&
                    Resolve(lib, "curl_easy_reset", api.easy_reset) &&
                    Resolve(lib, "curl_easy_setopt", api.easy_setopt) &&
                    Resolve(lib, "curl_easy_getinfo", api.easy_getinfo) &&
                    Resolve(lib, "curl_easy_strerror", api.easy_strerror) &&
                    Resolve(lib, "curl_multi_init", api.multi_init) &&
                    Resolve(lib, "curl_multi_cleanup", api.multi_cleanup) &&
                    Resolve(lib, "curl_multi_add_handle", api.multi_add_handle) &&
                    Resolve(lib, "curl_multi_remove_handle", api.multi_remove_handle) &&
                    Resolve(lib, "curl_multi_perform", api.multi_perform) &&
                    Resolve(lib, "curl_multi_poll", api.multi_poll) &&
                    Resolve(lib, "curl_multi_wakeup", api.multi_wakeup) &&
                    Resolve(lib, "curl_multi_info_read", api.multi_info_read) &&
                    Resolve(lib, "curl_multi_strerror", api.multi_strerror) &&
                    Resolve(lib, "curl_slist_append", api.slist_append) &&
                    Resolve(lib, "curl_slist_free_all", api.slist_free_all);
    return ok ? &api : nullptr;
}

// Opened once, by whichever thread asks first; the others wait for it.
const TCurlApi* Api() {
    // The language runs this initialiser once, even when several threads arrive together. A null
    // result is kept as well: after a failed open, later calls fail at once and do not try again
    // while the process runs.
    static const TCurlApi* api = Open();
    return api;
}

// Returned by both strerror functions, so a caller may build a std::string from their result
// without testing for null.
constexpr const char* kUnavailable = "libcurl is not available";

}  // namespace

extern "C" {

// C linkage gives this and the following functions the plain symbol names that curl.h declares, so
// calling code needs no change.
CURLcode curl_global_init(long flags) {
    const TCurlApi* a = Api();
    return a ? a->global_init(flags) : CURLE_FAILED_INIT;
}

// Null is also libcurl's own sign of failure here, so callers need only one test.
CURL* curl_easy_init(void) {
    const TCurlApi* a = Api();
    return a ? a->easy_init() : nullptr;
}

// Without the library no handle can have come from curl_easy_init, so there is nothing to release.
// Calling this opens libcurl if nothing has done so yet.
void curl_easy_cleanup(CURL* handle) {
    if (const TCurlApi* a = Api()) a->easy_cleanup(handle);
}

void curl_easy_reset(CURL* handle) {
    if (const TCurlApi* a = Api()) a->easy_reset(handle);
}

// The one argument after the option has the type that the option's number
// range gives it; it is passed on as that type.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    // A C variadic call cannot be passed on as it stands: the argument has to be read out and
    // given again. For example, CURLOPT_URL is 10002, at or above 10000 and below 20000, so it is
    // read as void*; CURLOPT_POSTFIELDSIZE_LARGE is 30120 and is read as curl_off_t. Options below
    // 10000 are read as long, so their argument must be a long, such as 1L.
    const TCurlApi* a = Api();
    if (!a) return CURLE_FAILED_INIT;
    // Started only after the null test, so the early return above has no va_end to make up for.
    va_list args;
    va_start(args, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = a->easy_setopt(handle, option, va_arg(args, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = a->easy_setopt(handle, option, va_arg(args, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        result = a->easy_setopt(handle, option, va_arg(args, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        result = a->easy_setopt(handle, option, va_arg(args, curl_off_t));
    else
        result = a->easy_setopt(handle, option, va_arg(args, void*));
    va_end(args);
    return result;
}

// Every piece of information is written through one pointer.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    const TCurlApi* a = Api();
    if (!a) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    // The pointer's type is dropped here; libcurl knows from info what to write through it. For
    // CURLINFO_CONNECT_TIME_T the caller must therefore pass the address of a curl_off_t.
    const CURLcode result = a->easy_getinfo(handle, info, va_arg(args, void*));
    va_end(args);
    return result;
}

const char* curl_easy_strerror(CURLcode code) {
    const TCurlApi* a = Api();
    return a ? a->easy_strerror(code) : kUnavailable;
}

CURLM* curl_multi_init(void) {
    const TCurlApi* a = Api();
    return a ? a->multi_init() : nullptr;
}

// The multi functions that return a code answer CURLM_INTERNAL_ERROR without the library; as it
// differs from CURLM_OK, a loop that runs while the code is CURLM_OK ends.
CURLMcode curl_multi_cleanup(CURLM* multi) {
    const TCurlApi* a = Api();
    return a ? a->multi_cleanup(multi) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) {
    const TCurlApi* a = Api();
    return a ? a->multi_add_handle(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) {
    const TCurlApi* a = Api();
    return a ? a->multi_remove_handle(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    const TCurlApi* a = Api();
    return a ? a->multi_perform(multi, running) : CURLM_INTERNAL_ERROR;
}

// Blocks the calling thread for up to timeoutMs, or until there is activity or a
// curl_multi_wakeup.
CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra[], unsigned int count,
                          int timeoutMs, int* ready) {
    const TCurlApi* a = Api();
    return a ? a->multi_poll(multi, extra, count, timeoutMs, ready) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_wakeup(CURLM* multi) {
    const TCurlApi* a = Api();
    return a ? a->multi_wakeup(multi) : CURLM_INTERNAL_ERROR;
}

// Null also means that no message is left, so a reading loop ends. Without the library, left is
// not written.
CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    const TCurlApi* a = Api();
    return a ? a->multi_info_read(multi, left) : nullptr;
}

const char* curl_multi_strerror(CURLMcode code) {
    const TCurlApi* a = Api();
    return a ? a->multi_strerror(code) : kUnavailable;
}

// As with libcurl's own failure, null means that nothing was added and that the caller still owns
// the old list.
struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text) {
    const TCurlApi* a = Api();
    return a ? a->slist_append(list, text) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list) {
    if (const TCurlApi* a = Api()) a->slist_free_all(list);
}

}  // extern "C"
