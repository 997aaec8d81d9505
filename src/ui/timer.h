// A repeating timer on the GUI thread's main loop.
#pragma once

#include <functional>
#include <memory>

namespace ui {

class Timer {
public:
    Timer();
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Milliseconds between ticks (1000 unless set); changing it restarts the
    // count of an enabled timer.
    int Interval() const { return interval_; }
    void SetInterval(int ms);
    // A new timer is disabled.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    // A background timer ticks only while no input, drawing or other timer
    // is waiting (for work done in small steps between events).
    void SetBackground(bool background);

    // Runs on every tick; the handler may disable or delete the timer.
    std::function<void(Timer*)> OnTimer;

private:
    static int Tick(void* data);
    void Restart();
    int interval_ = 1000;
    bool enabled_ = false;
    bool background_ = false;
    unsigned source_ = 0;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);  // expires with the timer
};

}  // namespace ui
