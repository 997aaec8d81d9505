/*
 * Shows desktop notifications through libnotify, calling it by function pointers that are looked
 * up once. NotifyUnlessActive checks the switch, the form and the library, prepares the texts and
 * hands the notification to the server. A click comes back through OnDefaultAction, and OnClosed
 * later drops the reference kept meanwhile. NotificationLine stands apart and reduces a longer
 * text to one presentable line.
 */
#include "ui/notify.h"

#include <libnotify/notify.h>

#include <algorithm>

#include "common/ondemand.h"
#include "ui/application.h"
#include "ui/exception.h"
#include "ui/form.h"

namespace ui {

namespace {

constexpr const char* kAppName = "Vandrilex";
bool gEnabled = true;

// decltype takes each pointer's type from the library's header without evaluating the name, so the
// program needs no link to libnotify.
struct TNotify {
    decltype(&notify_is_initted) is_initted = nullptr;
    decltype(&notify_init) init = nullptr;
    decltype(&notify_get_server_caps) get_server_caps = nullptr;
    decltype(&notify_notification_new) notification_new = nullptr;
    decltype(&notify_notification_set_hint_string) set_hint_string = nullptr;
    decltype(&notify_notification_add_action) add_action = nullptr;
    decltype(&notify_notification_show) show = nullptr;
};

// libnotify, opened at the first notification; nullptr without it.
const TNotify* Notify() {
    // Runs once and keeps its result, nullptr included: a library missing at the first call is not
    // looked for again.
    static const TNotify* api = []() -> const TNotify* {
        void* lib = common::OpenOnDemand(VX_NOTIFY_SONAME);
        if (!lib) return nullptr;
        static TNotify n;
        using common::Resolve;
        // All or nothing: one missing function turns the feature off, so callers with a non-null
        // table need not test single pointers.
        const bool ok = Resolve(lib, "notify_is_initted", n.is_initted) &&
                        Resolve(lib, "notify_init", n.init) &&
                        Resolve(lib, "notify_get_server_caps", n.get_server_caps) &&
                        Resolve(lib, "notify_notification_new", n.notification_new) &&
                        Resolve(lib, "notify_notification_set_hint_string", n.set_hint_string) &&
                        Resolve(lib, "notify_notification_add_action", n.add_action) &&
                        Resolve(lib, "notify_notification_show", n.show);
        return ok ? &n : nullptr;
    }();
    return api;
}

struct ClickTarget {
    Form* form;
};

// Only compares addresses, so a pointer to a destroyed form, or nullptr, may be passed.
bool FormAlive(const Form* form) {
    const auto& forms = App().Forms();
    return std::find(forms.begin(), forms.end(), form) != forms.end();
}

void OnDefaultAction(NotifyNotification*, char*, gpointer data) {
    auto* target = static_cast<ClickTarget*>(data);
    // The window may have closed while the notification was on screen.
    Form* form = target && FormAlive(target->form) ? target->form : nullptr;
    if (!form && FormAlive(App().MainForm())) form = App().MainForm();
    if (form) {
        // An exception must not travel up through the C frames of the signal emission.
        try {
            form->Present();
        } catch (...) {
            HandleException(std::current_exception());
        }
    }
}

void OnClosed(NotifyNotification* n, gpointer) {
    // Not from inside the notification's own signal.
    g_idle_add(
        [](gpointer p) -> gboolean {
            // Releases the reference from notification_new; G_SOURCE_REMOVE makes this run just
            // once.
            g_object_unref(p);
            return G_SOURCE_REMOVE;
        },
        n);
}

bool EnsureInit() {
    const TNotify* n = Notify();
    if (!n) return false;
    if (n->is_initted()) return true;
    return n->init(kAppName);
}

// Servers that read markup in the body would take "<" or "&" of a legal text
// as the start of a tag.
std::string BodyText(const std::string& body) {
    // -1 means not asked yet. The answer is kept for the whole run, which saves asking the server
    // each time. Needs a successful EnsureInit first, as Notify() is used unchecked.
    static int markup = -1;
    if (markup < 0) {
        markup = 0;
        GList* caps = Notify()->get_server_caps();
        for (GList* l = caps; l; l = l->next)
            if (g_strcmp0(static_cast<const char*>(l->data), "body-markup") == 0) markup = 1;
        g_list_free_full(caps, g_free);
    }
    if (!markup) return body;
    gchar* escaped = g_markup_escape_text(body.c_str(), -1);
    std::string out = escaped;
    g_free(escaped);
    return out;
}

// Markdown marks of the answer's first line read as noise in a notification.
std::string StripMarks(std::string line) {
    // A dash or star counts only with a space after it, so "-5" keeps its sign. "## **Yes**, `x`"
    // loses "## **" here and the remaining marks below, giving "Yes, x". A line of "###" becomes
    // empty: the search yields npos and min limits it to the size.
    const bool marked =
        line[0] == '#' || line[0] == '>' || line.rfind("- ", 0) == 0 || line.rfind("* ", 0) == 0;
    if (marked) line.erase(0, std::min(line.size(), line.find_first_not_of("#>*- ")));
    for (const char* mark : {"**", "__", "`"})
        for (std::size_t at; (at = line.find(mark)) != std::string::npos;)
            line.erase(at, std::char_traits<char>::length(mark));
    return line;
}

}  // namespace

void SetNotificationsEnabled(bool enabled) {
    gEnabled = enabled;
}

bool NotificationsEnabled() {
    return gEnabled;
}

bool NotifyUnlessActive(Form& form, const std::string& summary, const std::string& body) {
    // EnsureInit comes last, so the library is not opened while notifications are off or the form
    // is active.
    if (!gEnabled || form.Active() || !EnsureInit()) return false;
    // Invalid UTF-8 becomes an empty string, since libnotify and the bus take valid UTF-8 only.
    const std::string safeSummary = g_utf8_validate(summary.c_str(), -1, nullptr) ? summary : "";
    const std::string safeBody =
        g_utf8_validate(body.c_str(), -1, nullptr) ? BodyText(body) : std::string();
    const TNotify* lib = Notify();
    NotifyNotification* n = lib->notification_new(safeSummary.c_str(), safeBody.c_str(), nullptr);
    lib->set_hint_string(n, "desktop-entry", "vandrilex");
    // "default" is the action a server invokes for a click on the notification itself. The
    // notification owns the ClickTarget and frees it through the lambda.
    lib->add_action(n, "default", "Покажи", OnDefaultAction, new ClickTarget{&form},
                    [](gpointer p) { delete static_cast<ClickTarget*>(p); });
    GError* error = nullptr;
    if (!lib->show(n, &error)) {
        // No server (or no bus): the feature is simply off.
        g_clear_error(&error);
        // OnClosed is not connected yet, so the reference is dropped here.
        g_object_unref(n);
        return false;
    }
    // Held until the server closes it, so that its click still finds us.
    g_signal_connect(n, "closed", G_CALLBACK(OnClosed), nullptr);
    return true;
}

std::string NotificationLine(const std::string& text, std::size_t maxChars) {
    // Given an explicit length, this also rejects embedded NUL bytes, so the calls with -1 below
    // see the whole line.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return {};
    std::size_t pos = 0;
    std::string line;
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string candidate = text.substr(pos, end - pos);
        const auto first = candidate.find_first_not_of(" \t\r");
        if (first != std::string::npos) {
            const auto last = candidate.find_last_not_of(" \t\r");
            line = StripMarks(candidate.substr(first, last - first + 1));
            // A line of nothing but marks counts as blank and the search goes on: "#\n- **Ready**
            // now" gives "Ready now".
            if (line.find_first_not_of(" \t") == std::string::npos) line.clear();
            if (!line.empty()) break;
        }
        pos = end + 1;
    }
    if (static_cast<std::size_t>(g_utf8_strlen(line.c_str(), -1)) <= maxChars) return line;
    // Cuts between characters, never inside a multi-byte one. With maxChars 6, "Ready now" is cut
    // to "Ready ", loses the space and returns as "Ready…".
    const char* cut = g_utf8_offset_to_pointer(line.c_str(), static_cast<glong>(maxChars));
    std::string out(line.c_str(), cut);
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
    return out + "…";
}

}  // namespace ui
