// Searching the texts of saved conversations: the texts loaded so far (in
// memory only, for the life of the program) and the job that loads the
// missing ones on the history window's client.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/chatworker.h"
#include "api/records.h"

namespace forms {

// One conversation as loaded for searching.
struct TChatText {
    std::string Updated;  // the list's time stamp when it was loaded
    std::string Title;
    api::TChatMsgArray Messages;
    std::vector<std::string> Folded;  // FoldForSearch of each message
};

TChatText MakeChatText(std::string updated, std::string title, api::TChatMsgArray messages);

// Texts by conversation token. A text counts only for the time stamp it was
// loaded at: a conversation that changed since is loaded again.
class TChatTextStore {
public:
    const TChatText* Find(const std::string& token, const std::string& updated) const;
    void Put(const std::string& token, TChatText text);
    // Forgets the conversations not in list (deleted, or not this user's).
    void KeepOnly(const api::TChatList& list);
    void Clear() { texts_.clear(); }
    std::size_t Size() const { return texts_.size(); }

private:
    std::map<std::string, TChatText> texts_;
};

// The texts of this run of the program; nothing of it is written anywhere.
TChatTextStore& SessionChatTexts();

struct TSearchLoadItem {
    std::string Token, Updated;
};

struct TSearchLoadResult {
    struct TLoaded {
        std::string Token;
        TChatText Text;
    };
    std::vector<TLoaded> Loaded;  // in the order asked for, up to a failure
    bool Ok = true;
    std::string Error;  // the failed call's message
};

// GUI thread: loaded conversations of total so far.
using TSearchProgress = std::function<void(int loaded, int total)>;
using TSearchDone = std::function<void(TSearchLoadResult& result)>;

// Loads the conversations one after another, stopping at the first failure;
// an Abort of the client ends it within one request's abort time.
std::unique_ptr<api::TChatWorker> SearchLoadJob(api::TVandrilexClient& client,
                                                std::vector<TSearchLoadItem> items,
                                                TSearchProgress progress, TSearchDone done);

}  // namespace forms
