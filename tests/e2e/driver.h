// Drives the real vandrilex program from outside, as a user would: starts it
// as a child process with its own HOME, finds its windows and types and
// clicks with xdotool, and reads the screen back through GDK to take
// screenshots and to find things on them (a citation's underline, a
// button's face, the rows of a menu).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vxtest {
class DevService;
class TempDir;
}  // namespace vxtest

namespace e2e {

// A started copy of the program, in a process group of its own, with its
// stdout and stderr collected. The destructor kills the whole group.
class Program {
public:
    // env: NAME=VALUE entries set over the test's own environment.
    Program(const std::vector<std::string>& env, const std::vector<std::string>& args = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t Pid() const { return pid_; }
    // Waits up to timeoutMs for a line holding text on stderr.
    bool WaitForOutput(const std::string& text, int timeoutMs);
    // The exit code, or -1 when the program has not ended within timeoutMs.
    int Wait(int timeoutMs);
    bool Running();
    std::string Output();
    void Kill();

private:
    void ReadLoop(int fd);

    pid_t pid_ = -1;
    bool exited_ = false;
    int exitCode_ = -1;
    std::mutex mu_;
    std::string output_;
    std::thread reader_;
};

// A private X server (Xvfb, 1600x1200 unless told, no window manager) at the
// given resolution, stopped on destruction.
class XServer {
public:
    explicit XServer(int dpi, int width = 1600, int height = 1200);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    // ":N", empty when the server did not start.
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// The display the helpers below talk to (xdotool, screenshots, closing);
// empty: $DISPLAY.
void UseDisplay(const std::string& display);
const std::string& CurrentDisplay();

// Runs a shell command (bounded by the `timeout` command), returns its stdout;
// rc receives the exit status.
std::string Sh(const std::string& cmd, int* rc = nullptr, int timeoutSec = 20);
// Single-quoted for the shell.
std::string Quote(const std::string& s);

struct Rect {
    int X = 0, Y = 0, W = 0, H = 0;
    int CenterX() const { return X + W / 2; }
    int CenterY() const { return Y + H / 2; }
    bool Empty() const { return W <= 0 || H <= 0; }
};

// Visible top-level windows whose name matches the (extended) regular
// expression, newest last.
std::vector<unsigned long> FindWindows(const std::string& nameRegex);
// Polls FindWindows until one shows; 0 on timeout.
unsigned long WaitForWindow(const std::string& nameRegex, int timeoutMs);
// Polls until no visible window matches.
bool WaitWindowGone(const std::string& nameRegex, int timeoutMs);
std::string WindowName(unsigned long id);
// The window's bounds on the screen.
Rect Geometry(unsigned long id);

// xdotool input. Coordinates are on the screen.
void Click(int x, int y);
void Focus(unsigned long id);
// Types UTF-8 text into whatever has the keyboard focus.
void Type(const std::string& text);
void Key(const std::string& keys);
// Asks the window to close as a window manager's close box does.
void CloseWindow(unsigned long id);

// Polls pred every 100 ms until it holds or timeoutMs passes.
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs);

// Pixels of a screen area, read back from the X server.
class Shot {
public:
    Shot() = default;
    // The screen area r.
    explicit Shot(const Rect& r);
    bool Valid() const { return !pixels_.empty(); }
    int Width() const { return w_; }
    int Height() const { return h_; }
    const Rect& Area() const { return area_; }
    // 0xRRGGBB at x, y (relative to the area).
    uint32_t At(int x, int y) const;
    bool Save(const std::string& path) const;

private:
    Rect area_;
    int w_ = 0, h_ = 0;
    std::vector<uint32_t> pixels_;
};

// Opens the X display for reading pixels; false without one.
bool InitDisplay();
// $VX_SCREENSHOT_DIR, else build/screenshots; created when missing.
std::string ScreenshotDir();
// Saves the window's area as <dir>/e2e-<name>.png; returns the path.
std::string SaveWindowShot(unsigned long id, const std::string& name);
// The same of the whole screen.
std::string SaveScreen(const std::string& name);

// Colour tests.
bool Near(uint32_t a, uint32_t b, int tolerance);
int Luminance(uint32_t c);

// Horizontal runs of pixels matching the colour (within tolerance) on row y,
// at least minLength long, as x ranges [first, last].
std::vector<std::pair<int, int>> RunsOnRow(const Shot& s, int y, uint32_t color, int tolerance,
                                           int minLength);
// The same for pixels where pred holds.
std::vector<std::pair<int, int>> RunsWhere(const Shot& s, int y,
                                           const std::function<bool(uint32_t)>& pred,
                                           int minLength);
// The bounding box of the 4-connected region of pixels near color that holds
// x, y (area coordinates); empty when x, y is not such a pixel.
Rect RegionAt(const Shot& s, int x, int y, uint32_t color, int tolerance);
// Rows that hold text: bands of consecutive rows with a pixel brighter than
// minLuminance, as [top, bottom] pairs (area coordinates).
std::vector<std::pair<int, int>> TextBands(const Shot& s, int minLuminance, int minGap = 2);

// ---- what the tests of the real program share (driver_session.cpp) ----

// The program in the build directory.
std::string ProgramPath();
// Why the real program cannot be driven here (no display, not built, no
// xdotool), or empty when it can. Opens the display for reading pixels.
std::string WhyNotDrivable();
// Requests the stand-in service logged with this method and path.
int Requests(vxtest::DevService& svc, const std::string& method, const std::string& path);
std::string ReadFile(const std::string& path);

// A first start of the program against a fresh stand-in service in a fresh
// home. The program goes before the service it talks to.
class Session {
public:
    explicit Session(const std::string& homePrefix);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    vxtest::DevService& Service() const { return *svc_; }
    const vxtest::TempDir& Home() const { return *home_; }
    // HOME and XDG_CONFIG_HOME in the home, the service's URL and CA, the
    // theme's fonts taken as installed.
    std::vector<std::string> Env() const;
    // Starts the program with Env() and then extra (later entries win).
    Program& Start(const std::vector<std::string>& extra = {});
    // The started program, nullptr before Start.
    Program* App() const { return app_.get(); }
    int Requests(const std::string& method, const std::string& path) const;
    // The program's output so far (empty before Start), for failure messages.
    std::string Output() const;
    // Ends the program (its whole process group), then the service.
    void Stop();

private:
    std::unique_ptr<vxtest::DevService> svc_;
    std::unique_ptr<vxtest::TempDir> home_;
    std::unique_ptr<Program> app_;
};

}  // namespace e2e
