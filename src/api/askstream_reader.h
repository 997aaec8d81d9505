// The live reader of an ask reply: fed with every block of bytes as the
// connection receives it (status line and header lines first, then the body),
// it shows the answer text and the progress labels while they arrive.
//
// Work per block is bounded by the block's size and the lines it completes:
// the buffer only ever holds the unfinished last line. Each line is also read
// into the call's result as it completes, so a reply read live needs neither
// its whole body kept nor a second reading at the end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "api/ask.h"

namespace api {

class TAskStreamReader {
public:
    // Empties the stream state and keeps the handlers (either may be empty).
    void Start(TAskTextHandler onDelta, TAskTextHandler onTool);
    // Drops the handlers; later blocks are still read but reach no one.
    void Stop();

    // One received block. Handler exceptions are swallowed.
    void Feed(std::string_view block);

    const std::string& Answer() const { return answer_; }    // every delta so far
    const std::string& ToolLog() const { return toolLog_; }  // one label per line
    bool HeadersDone() const { return headersDone_; }
    // A chunked reply is not read live (its body is read whole at the end).
    bool Chunked() const { return chunked_; }
    // The body is being read here: the header block is complete and the
    // reply is not chunked.
    bool Live() const { return headersDone_ && !chunked_; }
    // For a live reply: reads the unfinished last line (without showing it)
    // and gives what ReadAskStream gives for the whole body.
    bool Finish(int status, std::string_view reason, TAskResult& result);
    // The largest the buffer has been: one unfinished line plus one block.
    size_t PeakBufferSize() const { return peak_; }

private:
    void FindHeaders();
    void ReadLines();
    void HandleLine(std::string_view line);

    TAskTextHandler onDelta_;
    TAskTextHandler onTool_;
    std::string buf_;
    size_t lineStart_ = 0;  // start of the unfinished line in buf_
    size_t scanned_ = 0;    // bytes of buf_ already searched for a separator
    bool headersDone_ = false;
    bool chunked_ = false;
    std::string answer_;
    std::string toolLog_;
    size_t peak_ = 0;
    TAskReplyReader reply_;
};

// End of the header block (just after its blank line) in bytes, searching
// from the given position; npos when the block is not complete yet.
size_t HeaderBlockEnd(std::string_view bytes, size_t from = 0);

}  // namespace api
