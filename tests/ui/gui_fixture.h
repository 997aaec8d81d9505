// Fixture of the tests that open windows: skips without a display and frees
// the forms a test leaves behind; with the helpers those tests share.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "ui/application.h"
#include "ui/form.h"
#include "ui/testing.h"

// A scratch file name of this process (test binaries may run side by side).
inline std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "/" + std::to_string(getpid()) + "-" + name;
}

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ui::App().Initialized()) GTEST_SKIP() << "no display";
    }
    void TearDown() override {
        while (!ui::App().Forms().empty()) ui::App().Forms().back()->Free();
        ui::testing::ProcessFor(5);
    }
};

// A shown main window, the owner that the toolkit's dialogs sit on as they
// do over the program's windows.
class OwnerFormTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        owner = new ui::Form();
        owner->SetClientSize(300, 200);
        ui::App().SetMainForm(owner);
        ASSERT_TRUE(ui::testing::ShowAndWait(*owner));
    }
    void TearDown() override {
        ui::App().SetMainForm(nullptr);
        GuiTest::TearDown();
    }
    ui::Form* owner = nullptr;
};

// The toolkit dialog on screen (mapped), or nullptr.
inline GtkWidget* ShownDialog() {
    GList* tops = gtk_window_list_toplevels();
    GtkWidget* dialog = nullptr;
    for (GList* l = tops; l; l = l->next)
        if (GTK_IS_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data)))
            dialog = GTK_WIDGET(l->data);
    g_list_free(tops);
    return dialog;
}

// The warnings and criticals of these log domains while alive, each as
// "domain: message".
class LogCatcher {
public:
    explicit LogCatcher(std::vector<std::string> domains) : domains_(std::move(domains)) {
        for (const std::string& domain : domains_)
            ids_.push_back(g_log_set_handler(
                domain.c_str(),
                static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL |
                                            G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                Catch, this));
    }
    ~LogCatcher() {
        for (std::size_t i = 0; i < ids_.size(); ++i)
            g_log_remove_handler(domains_[i].c_str(), ids_[i]);
    }
    LogCatcher(const LogCatcher&) = delete;
    LogCatcher& operator=(const LogCatcher&) = delete;
    const std::vector<std::string>& Messages() const { return messages_; }

private:
    static void Catch(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer self) {
        static_cast<LogCatcher*>(self)->messages_.push_back(std::string(domain ? domain : "") +
                                                            ": " + (message ? message : ""));
    }
    std::vector<std::string> domains_;
    std::vector<guint> ids_;
    std::vector<std::string> messages_;
};
