/*
 * Stores a list with the message count it was taken for: one taken at 4 messages stops matching
 * FreshFor at 5, and Forget's -1 matches no real count.
 */
#include "chat/suggestions.h"

#include <utility>

namespace chat {

void TSuggestions::Take(std::vector<std::string> items, std::size_t historySize) {
    items_ = std::move(items);
    at_ = static_cast<long long>(historySize);
}

const std::string* TSuggestions::Item(int id) const {
    if (id < 0 || id >= static_cast<int>(items_.size())) return nullptr;
    return &items_[static_cast<std::size_t>(id)];
}

bool HasAnswer(const api::TChatMsgArray& history) {
    for (const api::TChatMsg& m : history)
        if (m.role == "assistant") return true;
    return false;
}

}  // namespace chat
