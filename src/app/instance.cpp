#include "app/instance.h"

#include "app/settings.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

namespace app {

namespace {

int g_channelFd = -1;
std::function<void()> g_bringToFront;

bool IsFifo(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

// Writes the raise request. A reader that goes away between open and write
// must not kill the starting process with SIGPIPE, so the signal is ignored
// for the one write (this runs before any other thread exists).
bool WriteOneByte(int fd) {
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    const bool swapped = sigaction(SIGPIPE, &ignore, &old) == 0;
    const unsigned char msg = 1;
    ssize_t n;
    do {
        n = write(fd, &msg, 1);
    } while (n < 0 && errno == EINTR);
    if (swapped) sigaction(SIGPIPE, &old, nullptr);
    return n == 1;
}

// Makes sure a FIFO exists at path. A regular file or a symbolic link in its
// place is removed first; a directory or any other kind of file is left alone
// and the guard is not used.
bool EnsureFifo(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        if (S_ISFIFO(st.st_mode)) return true;
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return false;
        if (unlink(path.c_str()) != 0) return false;
    } else if (errno != ENOENT) {
        return false;
    }
    return mkfifo(path.c_str(), 0600) == 0 || errno == EEXIST;
}

}  // namespace

std::string ChannelPath() {
    return ConfigDir() + "vandrilex.ipc";
}

bool AnotherInstanceRunning() {
    const std::string path = ChannelPath();
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return false;
    // Without a reader the open fails with ENXIO: a stale channel of an
    // instance that has ended.
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool told = IsFifo(fd) && WriteOneByte(fd);
    close(fd);
    return told;
}

bool OpenChannel() {
    if (g_channelFd >= 0) return true;
    const std::string dir = ConfigDir();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir, ec)) return false;
    chmod(dir.c_str(), 0700);

    const std::string path = ChannelPath();
    if (!EnsureFifo(path)) return false;
    // Read and write: the FIFO stays open without any writer, so the open
    // does not wait and a second instance's write always finds a reader.
    // Close-on-exec keeps the restarted process and spawned programs (the
    // browser) from holding the channel after this process ends.
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    if (!IsFifo(fd)) {
        close(fd);
        return false;
    }
    fchmod(fd, 0600);
    g_channelFd = fd;
    return true;
}

bool PollChannel() {
    if (g_channelFd < 0) return false;
    bool any = false;
    char buf[64];
    for (;;) {
        const ssize_t n = read(g_channelFd, buf, sizeof buf);
        if (n > 0) {
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;  // 0 or EAGAIN: drained
    }
    if (any) BringToFront();
    return any;
}

void BringToFront() {
    if (g_bringToFront) g_bringToFront();
}

void SetBringToFrontHook(std::function<void()> hook) {
    g_bringToFront = std::move(hook);
}

void CloseChannel() {
    if (g_channelFd >= 0) close(g_channelFd);
    g_channelFd = -1;
}

}  // namespace app
