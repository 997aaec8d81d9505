// Where the saved sign-in session lives when the desktop offers a Secret
// Service: a small interface, so the settings store does not know libsecret
// and tests can put their own store in.
#pragma once

#include <memory>
#include <string>

namespace app {

// The session values that the settings file would otherwise hold.
struct TSessionSecret {
    std::string sessionid;
    std::string username;
    std::string email;
};

enum class TSecretResult {
    Ok,
    Missing,      // reachable, but nothing (readable) saved under this key
    Unavailable,  // no service, a locked or refusing keyring, or too slow
};

class TSecretStore {
public:
    virtual ~TSecretStore() = default;
    // key tells sessions of different settings files apart.
    virtual TSecretResult Load(const std::string& key, TSessionSecret& out) = 0;
    // Replaces what was saved under key; Ok only when it is stored.
    virtual TSecretResult Save(const std::string& key, const TSessionSecret& value) = 0;
    // Ok or Missing when nothing readable is left under key.
    virtual TSecretResult Clear(const std::string& key) = 0;
};

// The desktop's Secret Service over the session bus. Every operation ends
// within timeoutMs and never asks the user to unlock anything: a locked
// keyring counts as unavailable.
std::unique_ptr<TSecretStore> MakeSecretServiceStore(int timeoutMs = 3000);

// The store the settings use: the Secret Service unless a test set another.
TSecretStore& SessionSecrets();
// nullptr goes back to the Secret Service. The store must outlive its use.
void SetSessionSecrets(TSecretStore* store);

}  // namespace app
