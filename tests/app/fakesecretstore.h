// An in-memory keyring for the settings tests, installed for the life of the
// object. Unavailable: every call answers as a missing or locked keyring.
#pragma once

#include <map>
#include <string>

#include "app/secretstore.h"

namespace vxtest {

class FakeSecretStore final : public app::TSecretStore {
public:
    // Registers this object as the store the app uses. The destructor sets null, not an earlier
    // store, so only one fake may be alive at a time.
    explicit FakeSecretStore(bool isAvailable = true) : available(isAvailable) {
        app::SetSessionSecrets(this);
    }
    ~FakeSecretStore() override { app::SetSessionSecrets(nullptr); }
    // A copy would unhook the original when destroyed.
    FakeSecretStore(const FakeSecretStore&) = delete;
    FakeSecretStore& operator=(const FakeSecretStore&) = delete;

    app::TSecretResult Load(const std::string& key, app::TSessionSecret& out) override {
        // Emptied first, so Missing and Unavailable leave no older secret in out.
        out = {};
        if (!available) return app::TSecretResult::Unavailable;
        auto it = items.find(key);
        if (it == items.end()) return app::TSecretResult::Missing;
        out = it->second;
        return app::TSecretResult::Ok;
    }
    app::TSecretResult Save(const std::string& key, const app::TSessionSecret& v) override {
        if (!available) return app::TSecretResult::Unavailable;
        items[key] = v;
        return app::TSecretResult::Ok;
    }
    app::TSecretResult Clear(const std::string& key) override {
        if (!available) return app::TSecretResult::Unavailable;
        // Erasing an absent key is still Ok.
        items.erase(key);
        return app::TSecretResult::Ok;
    }

    // A test can change this while the store is installed; items keeps its content meanwhile.
    bool available;
    std::map<std::string, app::TSessionSecret> items;
};

}  // namespace vxtest
