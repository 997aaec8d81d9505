/*
 * Sends each diagnostic line to one shared destination; a single mutex guards both writing a line
 * and replacing the sink.
 */
#include "api/diaglog.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace api {

namespace {

std::mutex& SinkMutex() {
    static std::mutex m;
    return m;
}

TDiagLogSink& Sink() {
    static TDiagLogSink sink;
    return sink;
}

}  // namespace

void DiagLog(const std::string& line) {
    std::lock_guard<std::mutex> lock(SinkMutex());
    if (Sink()) {
        // The lock is held during this call and is not recursive, so a sink must not call DiagLog
        // or SetDiagLogSink itself.
        Sink()(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

TDiagLogSink SetDiagLogSink(TDiagLogSink sink) {
    std::lock_guard<std::mutex> lock(SinkMutex());
    return std::exchange(Sink(), std::move(sink));
}

}  // namespace api
