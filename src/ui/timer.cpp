/*
 * Runs a repeating timer on a GLib timeout source: setters that change an enabled timer go through
 * Restart, which replaces the source, and Tick calls the handler, then decides whether its source
 * continues.
 */
#include "ui/timer.h"

#include <glib.h>

#include "ui/exception.h"

namespace ui {

Timer::Timer() = default;

Timer::~Timer() {
    if (source_) g_source_remove(source_);
}

void Timer::SetInterval(int ms) {
    // Zero and negatives become 1; cast to guint, -5 would mean a wait of about 49 days.
    interval_ = ms < 1 ? 1 : ms;
    if (enabled_) Restart();
}

void Timer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Restart();
}

void Timer::SetBackground(bool background) {
    if (background == background_) return;
    background_ = background;
    if (enabled_) Restart();
}

void Timer::Restart() {
    if (source_) {
        g_source_remove(source_);
        source_ = 0;
    }
    if (enabled_)
        source_ = g_timeout_add_full(background_ ? G_PRIORITY_DEFAULT_IDLE : G_PRIORITY_DEFAULT,
                                     static_cast<guint>(interval_),
                                     reinterpret_cast<GSourceFunc>(&Timer::Tick), this, nullptr);
}

int Timer::Tick(void* data) {
    auto* t = static_cast<Timer*>(data);
    // Both locals are taken before the handler runs, since it may change source_ or delete t,
    // after which t must not be read.
    const unsigned source = t->source_;
    std::weak_ptr<int> life = t->life_;
    if (t->OnTimer) Guarded([&] { t->OnTimer(t); });
    if (life.expired()) return G_SOURCE_REMOVE;  // deleted by its handler; the source went with it
    // Disabled or restarted by the handler: this source is no longer ours.
    return t->source_ == source ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

}  // namespace ui
