// The signed-in user as the service reports it.
#pragma once

#include <string>

namespace api {

// The empty value (every flag false, every string empty) is the state before
// the service has said anything. When read from a reply, a missing
// "authenticated" member counts as true; that default belongs to the reader.
struct TUserInfo {
    bool authenticated = false;
    std::string username;
    std::string email;
    bool mfa_required = false;
    bool agreement_required = false;
};

}  // namespace api
