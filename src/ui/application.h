// The application object: toolkit start-up, the main loop, the forms, the
// screen.
#pragma once

#include <exception>
#include <functional>
#include <vector>

#include "ui/types.h"

namespace ui {

class Form;

class Application {
public:
    static Application& Instance();

    // Starts GTK (gtk_init) and marks this thread as the GUI thread. Without a
    // display it returns false (only the headless parts then work). Safe to
    // call again.
    bool Initialize(int* argc = nullptr, char*** argv = nullptr);
    bool Initialized() const { return initialized_; }

    // Runs the main loop until Terminate (at once when it was called before),
    // then frees every form still alive (last created first, each with Free,
    // so its OnDestroy runs) and clears the flag again.
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Handles every pending event and hand-off, then returns.
    void ProcessMessages();

    // The main form is set by the program; closing it terminates the
    // application. Cleared when that form goes.
    Form* MainForm() const { return mainForm_; }
    void SetMainForm(Form* form) { mainForm_ = form; }
    // Live forms, in creation order.
    const std::vector<Form*>& Forms() const { return forms_; }
    // The form whose window has the focus (nullptr when none has).
    Form* ActiveForm() const { return activeForm_; }

    // Screen pixels per inch as the X server reports them; 96 when it
    // reports nothing usable (Xvfb says -1).
    int ScreenPixelsPerInch() const;
    // The desktop's work area (_NET_WORKAREA of the current desktop), else the
    // primary monitor.
    Rect WorkArea() const;
    Size ScreenSize() const;

    // A cursor shown over every window of the program (HourGlass while a call
    // blocks the GUI thread); Default restores the controls' own. Takes
    // effect at once.
    void SetScreenCursor(Cursor c);
    Cursor ScreenCursor() const { return screenCursor_; }

    // The application-wide exception handler (see ui/exception.h); owner is a
    // key so that a window removes only its own handler.
    void SetOnException(std::function<void(std::exception_ptr)> handler, const void* owner);
    void RemoveOnException(const void* owner);

private:
    Application() = default;
    friend void RegisterForm(Form* f);
    friend void UnregisterForm(Form* f);
    friend void SetActiveForm(Form* f, bool active);

    bool initialized_ = false;
    bool terminated_ = false;
    Form* mainForm_ = nullptr;
    Form* activeForm_ = nullptr;
    std::vector<Form*> forms_;
    Cursor screenCursor_ = Cursor::Default;
};

inline Application& App() {
    return Application::Instance();
}

}  // namespace ui
