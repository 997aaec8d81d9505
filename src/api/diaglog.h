// The program's one diagnostic log routine. There is no log file: lines go to
// stderr unless a test installs its own sink.
#pragma once

#include <functional>
#include <string>

namespace api {

using TDiagLogSink = std::function<void(const std::string& line)>;

// Writes one diagnostic line (without its line break). Any thread.
void DiagLog(const std::string& line);

// Replaces the destination of DiagLog and returns the previous one. An empty
// sink restores the default (stderr). Not meant to be called while other
// threads are logging.
TDiagLogSink SetDiagLogSink(TDiagLogSink sink);

}  // namespace api
