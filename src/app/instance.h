// Single-instance guard: a FIFO "vandrilex.ipc" in the per-user configuration
// directory. The running instance holds it open and polls it; a starting
// instance writes one byte to it and exits when that succeeds.
//
// Anything other than a FIFO found at the channel path never makes a start
// exit and never blocks:
//  - AnotherInstanceRunning answers false (no other instance) for a regular
//    file, a directory, a socket or any symbolic link, dangling or not; it
//    never writes into such a file.
//  - OpenChannel replaces a regular file or a symbolic link (only the link is
//    removed) with a fresh FIFO; for a directory or any other kind of file it
//    fails, and the program runs without the guard.
#pragma once

#include <functional>
#include <string>

namespace app {

// The configuration directory (with a trailing "/") + "vandrilex.ipc".
std::string ChannelPath();

// True when a running instance holds the channel open and has been sent one
// raise request. Never blocks.
bool AnotherInstanceRunning();

// Creates the directory (0700) and the FIFO (0600) when needed and keeps it
// open for reading and writing without blocking. True when the channel is
// open (also when it already was).
bool OpenChannel();

// Drains the channel without blocking. When anything arrived, calls
// BringToFront once and returns true. Nothing happens while the channel is
// not open.
bool PollChannel();

// Raises the application's window through the hook the GUI installed; does
// nothing without one.
void BringToFront();
void SetBringToFrontHook(std::function<void()> hook);

// Closes the channel descriptor of this process (it is otherwise kept until
// the process ends). For tests and for a child process after fork.
void CloseChannel();

}  // namespace app
