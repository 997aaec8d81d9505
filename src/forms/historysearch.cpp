// The conversation texts kept for searching and the job that loads them.
#include "forms/historysearch.h"

#include <set>
#include <utility>

#include "api/client.h"
#include "api/client_chats.h"
#include "forms/textsearch.h"

namespace forms {

// Keeps conversation texts in memory for searching and loads missing ones in a worker job.
// MakeChatText pairs each message with its folded form, and TChatTextStore files the text under
// its token for one time stamp. The job fetches conversations in turn and gathers them in its own
// result, leaving the store alone. Deliver hands that result to the done callback, which can move
// the texts into the store.
TChatText MakeChatText(std::string updated, std::string title, api::TChatMsgArray messages) {
    TChatText t;
    t.Updated = std::move(updated);
    t.Title = std::move(title);
    t.Messages = std::move(messages);
    t.Folded.reserve(t.Messages.size());
    // Folded[i] belongs to Messages[i]; a change to one vector has to be made to the other.
    for (const api::TChatMsg& m : t.Messages) t.Folded.push_back(FoldForSearch(m.content));
    return t;
}

const TChatText* TChatTextStore::Find(const std::string& token, const std::string& updated) const {
    auto it = texts_.find(token);
    // The stamps are compared as plain text, so any difference, not just a later time, makes the
    // stored text count as missing. The pointer returned holds until that entry is replaced or
    // erased.
    if (it == texts_.end() || it->second.Updated != updated) return nullptr;
    return &it->second;
}

void TChatTextStore::Put(const std::string& token, TChatText text) {
    if (token.empty()) return;
    // A text already held for the token is replaced, so there is never more than one version of a
    // conversation.
    texts_[token] = std::move(text);
}

void TChatTextStore::KeepOnly(const api::TChatList& list) {
    std::set<std::string> listed;
    for (const api::TChatListItem& c : list) listed.insert(c.token);
    for (auto it = texts_.begin(); it != texts_.end();)
        it = listed.count(it->first) ? std::next(it) : texts_.erase(it);
}

TChatTextStore& SessionChatTexts() {
    // Created on the first call and shared by all callers. It has no lock of its own.
    static TChatTextStore store;
    return store;
}

namespace {

class TSearchLoadJob : public api::TChatWorker {
public:
    TSearchLoadJob(api::TVandrilexClient* client, std::vector<TSearchLoadItem> items,
                   TSearchProgress progress, TSearchDone done)
        : api::TChatWorker(client),
          items_(std::move(items)),
          progress_(std::move(progress)),
          done_(std::move(done)) {}

protected:
    void Run(api::TVandrilexClient& client) override {
        const int total = static_cast<int>(items_.size());
        for (int i = 0; i < total; ++i) {
            const TSearchLoadItem& item = items_[static_cast<std::size_t>(i)];
            std::string title, error;
            api::TChatMsgArray messages;
            if (!api::GetChat(client, item.Token, title, messages, error)) {
                result_.Ok = false;
                // The conversations loaded so far stay in result_, so the receiver can use them
                // despite the failure.
                result_.Error = error;
                return;
            }
            // Folded here, off the GUI thread.
            result_.Loaded.push_back(
                {item.Token, MakeChatText(item.Updated, std::move(title), std::move(messages))});
            // i and total are copied into the closure because the loop moves on. With 5 items the
            // counts run from 1 to 5, each sent after its text is in result_.
            if (progress_) HandOff([this, i, total] { progress_(i + 1, total); });
        }
    }
    void Fail(const std::string& error) override {
        result_.Ok = false;
        result_.Error = error;
    }
    void Deliver() override {
        // Passed by non-const reference so that the callback can move the texts out; result_
        // should be taken as used up afterwards.
        if (done_) done_(result_);
    }

private:
    std::vector<TSearchLoadItem> items_;
    TSearchProgress progress_;
    TSearchDone done_;
    TSearchLoadResult result_;
};

}  // namespace

// Only builds the job; the caller has to start it. client is held by pointer and must outlive the
// job.
std::unique_ptr<api::TChatWorker> SearchLoadJob(api::TVandrilexClient& client,
                                                std::vector<TSearchLoadItem> items,
                                                TSearchProgress progress, TSearchDone done) {
    return std::make_unique<TSearchLoadJob>(&client, std::move(items), std::move(progress),
                                            std::move(done));
}

}  // namespace forms
