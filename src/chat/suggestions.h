// TSuggestions: the follow-up questions the service offered, kept for the
// conversation state they were asked for, so the bulb shows them again
// without a new call until the conversation changes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "api/records.h"

namespace chat {

class TSuggestions {
public:
    // The conversation changed (a new answer, a new or loaded chat).
    void Forget() { at_ = -1; }
    // The list belongs to a conversation of historySize messages.
    bool FreshFor(std::size_t historySize) const {
        return at_ == static_cast<long long>(historySize);
    }
    void Take(std::vector<std::string> items, std::size_t historySize);
    const std::vector<std::string>& Items() const { return items_; }
    // The item of a menu id, nullptr for an id outside the list.
    const std::string* Item(int id) const;

private:
    std::vector<std::string> items_;
    long long at_ = -1;
};

// The conversation has an answer to ask follow-ups about.
bool HasAnswer(const api::TChatMsgArray& history);

}  // namespace chat
