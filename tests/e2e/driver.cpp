/*
 * Starts the program and virtual X servers as child processes, works their windows through
 * xdotool, and reads the screen back as pixels to measure. UseDisplay sets the display that both
 * the shell commands and the GDK connection then use, so it comes before any call meant for that
 * server. A Program's output is gathered by a reader thread; mu_ guards that text and the exit
 * state which Wait records and the thread reads to know when to stop. The pixel helpers work on a
 * Shot, a copy taken once that later screen changes don't touch.
 */
#include "e2e/driver.h"

#include <fcntl.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace e2e {

namespace {

// Empty means the display the test process itself inherited.
std::string gDisplay;

GdkDisplay* gOpened = nullptr;  // the connection to gDisplay, when one is open

// The GDK display of CurrentDisplay(), opened once.
GdkDisplay* Display() {
    // GDK has to be initialised before another display can be opened, so without a working default
    // display this is null even when gDisplay names a running server.
    if (!InitDisplay()) return nullptr;
    if (gDisplay.empty()) return gdk_display_get_default();
    // A failed open leaves gOpened null, and the next call tries again.
    if (!gOpened) gOpened = gdk_display_open(gDisplay.c_str());
    return gOpened;
}

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

// The child runs the program with stdout and stderr in one pipe, and the parent starts the thread
// that reads it. After a failed fork pid_ is negative, which Wait, Running and Kill take as
// nothing to act on.
Program::Program(const std::vector<std::string>& env, const std::vector<std::string>& args) {
    int fds[2];
    // Close-on-exec keeps both ends out of other children, which would otherwise hold the pipe
    // open. The dup2 copies on 1 and 2 don't inherit the flag and survive execv.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const std::string exe = std::string(VX_BINARY_DIR) + "/vandrilex";
    pid_ = fork();
    if (pid_ == 0) {
        // Set here and again in the parent, so that the group exists whichever of the two runs
        // first; Kill signals the whole group.
        setpgid(0, 0);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        for (const std::string& e : env) {
            // Splits at the first '=', so "A=b=c" sets A to "b=c". An entry without one is
            // skipped.
            const auto eq = e.find('=');
            if (eq == std::string::npos) continue;
            setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        // _exit leaves out the exit handlers and stream buffers copied from the test process; 127
        // is the shell's code for a command that could not be run.
        _exit(127);
    }
    // While the parent held a write end, the reader would never see the end of the output.
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        return;
    }
    setpgid(pid_, pid_);
    reader_ = std::thread([this, fd = fds[0]] { ReadLoop(fd); });
}

// Kill comes first: the reader stops at the end of the pipe or once the exit is recorded, so
// joining earlier would wait for the program to end by itself.
Program::~Program() {
    Kill();
    if (reader_.joinable()) reader_.join();
}

void Program::ReadLoop(int fd) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The timeout lets the loop look at exited_ now and then. A process started by the program
        // can keep the pipe open after the program is gone, and read alone would then block the
        // join.
        const int r = poll(&p, 1, 100);
        if (r < 0) break;
        if (r == 0) {
            bool done;
            {
                std::lock_guard<std::mutex> lock(mu_);
                done = exited_;
            }
            // Reached only after 100 ms without data, so output written just before the exit is
            // still collected.
            if (done) break;
            continue;
        }
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        std::lock_guard<std::mutex> lock(mu_);
        output_.append(buf, static_cast<size_t>(n));
    }
    close(fd);
}

// Searches everything printed so far, so text that came before this call counts too.
bool Program::WaitForOutput(const std::string& text, int timeoutMs) {
    return WaitUntil([&] { return Output().find(text) != std::string::npos; }, timeoutMs);
}

// Gives the exit code, or -1 when time runs out or nothing was started. A timeout of 0 makes a
// single check.
int Program::Wait(int timeoutMs) {
    if (pid_ <= 0) return -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            // waitpid can collect a child only once, so later calls answer from the stored result.
            if (exited_) return exitCode_;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            std::lock_guard<std::mutex> lock(mu_);
            exited_ = true;
            // Death by a signal is reported as a shell does: SIGTERM (15) gives 143, SIGKILL (9)
            // gives 137.
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exitCode_;
        }
        if (std::chrono::steady_clock::now() >= end) return -1;
        SleepMs(10);
    }
}

bool Program::Running() {
    return pid_ > 0 && Wait(0) == -1;
}

std::string Program::Output() {
    std::lock_guard<std::mutex> lock(mu_);
    return output_;
}

void Program::Kill() {
    // Once collected, the pid may be given to another process, so nothing is signalled after a
    // recorded exit.
    if (pid_ <= 0 || !Running()) return;
    // The negative pid reaches the whole process group, including helpers the program started. It
    // has 3 seconds to end in order before SIGKILL.
    kill(-pid_, SIGTERM);
    if (Wait(3000) == -1) {
        kill(-pid_, SIGKILL);
        Wait(3000);
    }
}

// -displayfd makes Xvfb pick a free display number and write it out when it is ready, so servers
// can run side by side. display_ is set only if that line arrives within 10 seconds.
XServer::XServer(int dpi, int width, int height) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(fds[1], 3);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, 2);
        const std::string d = std::to_string(dpi);
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        // Without -noreset the server would reset each time its last client leaves, as happens
        // between two xdotool calls.
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-dpi", d.c_str(),
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        return;
    }
    std::string out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The number may arrive in pieces, so only the newline ends it: "99\n" becomes ":99".
    while (out.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[64];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (out.find('\n') != std::string::npos) display_ = ":" + out.substr(0, out.find('\n'));
}

XServer::~XServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Waits for the server to be gone and leaves no zombie behind.
    waitpid(pid_, &status, 0);
}

void UseDisplay(const std::string& display) {
    // The connection goes before its server may.
    if (gOpened) gdk_display_close(gOpened);
    gOpened = nullptr;
    gDisplay = display;
}
const std::string& CurrentDisplay() {
    return gDisplay;
}

// A quote inside closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string r = "'";
    for (char c : s) {
        if (c == '\'')
            r += "'\\''";
        else
            r += c;
    }
    return r + "'";
}

// Returns the command's stdout and drops its stderr. rc gets the exit code, or -1 when the shell
// could not be started or did not exit normally.
std::string Sh(const std::string& cmd, int* rc, int timeoutSec) {
    const std::string env = gDisplay.empty() ? "" : "DISPLAY=" + gDisplay + " ";
    // Quoted as one argument for the inner sh, so pipes and quotes in cmd work as written. timeout
    // ends a hanging command, with SIGKILL 2 seconds later if it ignores the first signal.
    const std::string full = env + "timeout -k 2 " + std::to_string(timeoutSec) + " sh -c " +
                             Quote(cmd) + " 2>/dev/null";
    FILE* f = popen(full.c_str(), "r");
    if (!f) {
        if (rc) *rc = -1;
        return {};
    }
    std::string out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), f)) > 0) out.append(buf.data(), n);
    const int status = pclose(f);
    if (rc) *rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

std::vector<unsigned long> FindWindows(const std::string& nameRegex) {
    // xdotool prints one id per line; with no match the output is empty and so is the list.
    std::istringstream in(Sh("xdotool search --onlyvisible --name " + Quote(nameRegex)));
    std::vector<unsigned long> ids;
    unsigned long id;
    while (in >> id) ids.push_back(id);
    return ids;
}

// The condition is tried at least once, even with a timeout of 0, and once more after the last
// sleep. A slow condition can overrun the limit.
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        SleepMs(100);
    }
}

unsigned long WaitForWindow(const std::string& nameRegex, int timeoutMs) {
    unsigned long found = 0;
    WaitUntil(
        [&] {
            const auto ids = FindWindows(nameRegex);
            if (ids.empty()) return false;
            // When several windows match, the last one listed is taken. The 0 returned on a
            // timeout is no window's id.
            found = ids.back();
            return true;
        },
        timeoutMs);
    return found;
}

bool WaitWindowGone(const std::string& nameRegex, int timeoutMs) {
    return WaitUntil([&] { return FindWindows(nameRegex).empty(); }, timeoutMs);
}

std::string WindowName(unsigned long id) {
    std::string s = Sh("xdotool getwindowname " + std::to_string(id));
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

Rect Geometry(unsigned long id) {
    // --shell prints lines such as X=40 and HEIGHT=1000; keys other than the four below are
    // ignored.
    std::istringstream in(Sh("xdotool getwindowgeometry --shell " + std::to_string(id)));
    Rect r;
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string k = line.substr(0, eq);
        const int v = std::atoi(line.c_str() + eq + 1);
        if (k == "X") r.X = v;
        if (k == "Y") r.Y = v;
        if (k == "WIDTH") r.W = v;
        if (k == "HEIGHT") r.H = v;
    }
    return r;
}

void Click(int x, int y) {
    // The pause between moving and clicking lets the window react to the pointer before the button
    // goes down.
    Sh("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.1 click 1");
    SleepMs(100);
}

void Focus(unsigned long id) {
    Sh("xdotool windowfocus " + std::to_string(id));
    SleepMs(100);
}

void Type(const std::string& text) {
    // Characters outside the keyboard map are typed through a keycode that
    // xdotool remaps for each of them; typed fast, the toolkit sometimes
    // reads one under the next mapping and drops it.
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // One byte of 0x80 or above slows the whole text. At 120 ms a character, the 90 second limit
    // has room for about 750 characters.
    Sh("xdotool type --delay " + std::string(ascii ? "25 " : "120 ") + Quote(text), nullptr, 90);
}

void Key(const std::string& keys) {
    // keys goes in unquoted, so "Tab Tab" presses two keys in turn.
    Sh("xdotool key --delay 40 " + keys);
}

// Sends the message a window manager sends for its close button, so the program goes through its
// own close handling instead of losing the window.
void CloseWindow(unsigned long id) {
    GdkDisplay* display = Display();
    if (!display) return;
    ::Display* xd = gdk_x11_display_get_xdisplay(display);
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = static_cast<Window>(id);
    ev.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "WM_PROTOCOLS");
    ev.xclient.format = 32;
    ev.xclient.data.l[0] =
        static_cast<long>(gdk_x11_get_xatom_by_name_for_display(display, "WM_DELETE_WINDOW"));
    ev.xclient.data.l[1] = 0;  // CurrentTime
    // With no event mask the event goes to the client that created the window.
    XSendEvent(xd, static_cast<Window>(id), False, NoEventMask, &ev);
    // Until the flush the event may sit in this process's buffer.
    gdk_display_flush(display);
}

bool InitDisplay() {
    // Runs once; later calls return the first result, a failure included.
    static bool ok = gdk_init_check(nullptr, nullptr);
    return ok;
}

// Reads from the root window, so whatever covers the rectangle on screen is in the shot too.
Shot::Shot(const Rect& r) {
    GdkDisplay* display = Display();
    if (!display) return;
    GdkScreen* screen = gdk_display_get_default_screen(display);
    GdkWindow* root = gdk_screen_get_root_window(screen);
    const int sw = gdk_window_get_width(root), sh = gdk_window_get_height(root);
    Rect c = r;
    // Clips to the screen: X -10 with W 100 becomes X 0 with W 90. A rectangle wholly outside ends
    // with a width or height of 0 or less.
    if (c.X < 0) c.W += c.X, c.X = 0;
    if (c.Y < 0) c.H += c.Y, c.Y = 0;
    if (c.X + c.W > sw) c.W = sw - c.X;
    if (c.Y + c.H > sh) c.H = sh - c.Y;
    if (c.Empty()) return;
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(root, c.X, c.Y, c.W, c.H);
    if (!pb) return;
    area_ = c;
    w_ = gdk_pixbuf_get_width(pb);
    h_ = gdk_pixbuf_get_height(pb);
    // Rows may be padded and pixels may have an alpha byte, so both steps come from the pixbuf.
    // Each pixel is kept as 0xRRGGBB.
    const int stride = gdk_pixbuf_get_rowstride(pb);
    const int nch = gdk_pixbuf_get_n_channels(pb);
    const guchar* px = gdk_pixbuf_get_pixels(pb);
    pixels_.resize(static_cast<size_t>(w_) * static_cast<size_t>(h_));
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            const guchar* p = px + y * stride + x * nch;
            pixels_[static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)] =
                (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        }
    g_object_unref(pb);
}

uint32_t Shot::At(int x, int y) const {
    // Outside the shot the answer is 0, which can't be told from black.
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return 0;
    return pixels_[static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)];
}

bool Shot::Save(const std::string& path) const {
    if (!Valid()) return false;
    std::vector<guchar> rgb(static_cast<size_t>(w_) * static_cast<size_t>(h_) * 3);
    for (size_t i = 0; i < pixels_.size(); ++i) {
        rgb[i * 3] = guchar(pixels_[i] >> 16);
        rgb[i * 3 + 1] = guchar(pixels_[i] >> 8);
        rgb[i * 3 + 2] = guchar(pixels_[i]);
    }
    // The pixbuf borrows rgb without copying it, so the vector has to outlive it. Rows are packed,
    // hence the stride of w_ * 3.
    GdkPixbuf* pb = gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, w_, h_,
                                             w_ * 3, nullptr, nullptr);
    const bool ok = gdk_pixbuf_save(pb, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(pb);
    return ok;
}

std::string ScreenshotDir() {
    const char* env = std::getenv("VX_SCREENSHOT_DIR");
    std::string dir = env && *env ? env : std::string(VX_BINARY_DIR) + "/screenshots";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

std::string SaveWindowShot(unsigned long id, const std::string& name) {
    const std::string path = ScreenshotDir() + "/e2e-" + name + ".png";
    Shot(Geometry(id)).Save(path);
    return path;
}

std::string SaveScreen(const std::string& name) {
    const std::string path = ScreenshotDir() + "/e2e-" + name + ".png";
    // Shot clips this to the real screen, so a smaller one is saved whole.
    Shot({0, 0, 1600, 1200}).Save(path);
    return path;
}

// The tolerance holds for each channel by itself and is inclusive: 0x101010 and 0x181818 are near
// at 8, not at 7.
bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

int Luminance(uint32_t c) {
    // The weights add up to 1000, so white gives 255 and pure green 149.
    return (int((c >> 16) & 0xFF) * 299 + int((c >> 8) & 0xFF) * 587 + int(c & 0xFF) * 114) / 1000;
}

std::vector<std::pair<int, int>> RunsOnRow(const Shot& s, int y, uint32_t color, int tolerance,
                                           int minLength) {
    return RunsWhere(
        s, y, [&](uint32_t c) { return Near(c, color, tolerance); }, minLength);
}

std::vector<std::pair<int, int>> RunsWhere(const Shot& s, int y,
                                           const std::function<bool(uint32_t)>& pred,
                                           int minLength) {
    std::vector<std::pair<int, int>> runs;
    int start = -1;
    // Goes one column past the edge, where nothing matches, to close a run that touches it: in a
    // shot 10 wide, matches at 7 to 9 end at x 10 as {7, 9}, both ends included.
    for (int x = 0; x <= s.Width(); ++x) {
        const bool in = x < s.Width() && pred(s.At(x, y));
        if (in && start < 0) start = x;
        if (!in && start >= 0) {
            if (x - start >= minLength) runs.push_back({start, x - 1});
            start = -1;
        }
    }
    return runs;
}

// Flood fill over the four direct neighbours, giving the bounding box of the patch. Pixels are
// compared with color, not with their neighbour, so the fill can't drift along a gradient.
Rect RegionAt(const Shot& s, int x, int y, uint32_t color, int tolerance) {
    if (!Near(s.At(x, y), color, tolerance)) return {};
    std::vector<char> seen(static_cast<size_t>(s.Width()) * static_cast<size_t>(s.Height()), 0);
    // An explicit stack, since recursion over a large area could exhaust the call stack.
    std::vector<std::pair<int, int>> stack{{x, y}};
    int x0 = x, x1 = x, y0 = y, y1 = y;
    while (!stack.empty()) {
        auto [cx, cy] = stack.back();
        stack.pop_back();
        if (cx < 0 || cy < 0 || cx >= s.Width() || cy >= s.Height()) continue;
        char& mark = seen[static_cast<size_t>(cy) * static_cast<size_t>(s.Width()) +
                          static_cast<size_t>(cx)];
        // Neighbours push the same pixel more than once; the mark lets it count once and makes the
        // loop end.
        if (mark || !Near(s.At(cx, cy), color, tolerance)) continue;
        mark = 1;
        x0 = std::min(x0, cx), x1 = std::max(x1, cx), y0 = std::min(y0, cy), y1 = std::max(y1, cy);
        stack.push_back({cx + 1, cy});
        stack.push_back({cx - 1, cy});
        stack.push_back({cx, cy + 1});
        stack.push_back({cx, cy - 1});
    }
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Finds lines of light text on a dark ground as pairs of first and last row, both included.
std::vector<std::pair<int, int>> TextBands(const Shot& s, int minLuminance, int minGap) {
    std::vector<std::pair<int, int>> bands;
    int top = -1, last = -1;
    for (int y = 0; y < s.Height(); ++y) {
        bool text = false;
        for (int x = 0; x < s.Width() && !text; ++x) text = Luminance(s.At(x, y)) >= minLuminance;
        if (!text) continue;
        // With minGap 3 and the last text row at 10, text at row 13 joins the band and text at row
        // 14 starts a new one.
        if (top >= 0 && y - last > minGap) {
            bands.push_back({top, last});
            top = -1;
        }
        if (top < 0) top = y;
        last = y;
    }
    // The last band has no later text row to close it.
    if (top >= 0) bands.push_back({top, last});
    return bands;
}

}  // namespace e2e
