// TFillFlow: the needs-input form and filling documents with its answers.
#include "chat/fillflow.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "api/json.h"
#include "chat/chatform_geometry.h"
#include "forms/inputform.h"
#include "ui/dialogs.h"
#include "ui/pathname.h"
#include "ui/thread.h"

namespace chat {

namespace fs = std::filesystem;

namespace {

// One runner serves every flow in the process; while it is empty, RunDialog falls back to the
// built-in dialog.
TFillFlow::TDialogRunner g_dialogRunner;

bool RunDialog(const api::TInputForm& form, api::TAnswerArray& answers) {
    if (g_dialogRunner) return g_dialogRunner(form, answers);
    return forms::TInputDialog::Execute(form, answers);
}

}  // namespace

void TFillFlow::SetDialogRunner(TDialogRunner runner) {
    g_dialogRunner = std::move(runner);
}

TFillFlow::TFillFlow(THost host) : host_(std::move(host)) {}

// Queued steps hold this flow; none may run after it went.
TFillFlow::~TFillFlow() {
    ui::RemoveAsyncCalls(this);
}

// Nothing is shown here: the form waits for RunPending. A later offer replaces both the form and
// the files.
void TFillFlow::Offer(const api::TInputForm& form, const std::vector<std::string>& files) {
    pending_ = form;
    files_ = files;
}

// The form leaves pending_ before the dialog opens, so a cancelled one is not shown again. With
// files, the answers start a chain: Next starts one job, JobDone records its result, and Done
// saves it and calls Next for the rest.
void TFillFlow::RunPending() {
    if (!pending_.present) return;
    const api::TInputForm form = pending_;
    pending_ = api::TInputForm();
    api::TAnswerArray answers;
    if (!RunDialog(form, answers)) return;
    if (files_.empty()) {
        const std::string text = AnswersText(answers);
        if (api::TrimSpace(text).empty()) return;
        host_.ask(text);
        return;
    }
    // Next consumes the queue, so it works on a copy. Answers and mark go into members because
    // later jobs need them after this method has returned.
    queue_ = files_;
    answers_ = answers;
    mark_ = form.mark;
    filled_ = 0;
    Next();
}

std::string TFillFlow::TempDir() {
    const fs::path dir = fs::temp_directory_path() / ("vandrilex-" + std::to_string(getuid()));
    struct stat st {};
    // lstat describes the entry itself, not what a link points to, so a symbolic link under this
    // name fails the S_ISDIR test below.
    if (::lstat(dir.c_str(), &st) != 0) {
        // EEXIST means the folder appeared between the two calls; the second lstat then reads it,
        // and it faces the same checks.
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
            throw std::system_error(errno, std::generic_category(), dir.string());
        if (::lstat(dir.c_str(), &st) != 0)
            throw std::system_error(errno, std::generic_category(), dir.string());
    }
    // Filled documents are private: the folder must be our own real directory.
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid())
        throw std::runtime_error("папката " + dir.string() + " не е собствена папка");
    if ((st.st_mode & 0777) != 0700) ::chmod(dir.c_str(), 0700);
    return dir.string();
}

void TFillFlow::Next() {
    if (queue_.empty() || !host_.connected()) return;
    if (host_.busy()) {
        // While another job holds the slot the file stays queued, and Done leads back here to try
        // again.
        ui::QueueAsyncCall(this, [this] { Done(); });
        return;
    }
    const std::string source = queue_.front();
    queue_.erase(queue_.begin());
    std::string output;
    try {
        // mkstemp replaces the six X in place and creates the file, which reserves the name; only
        // the path is needed, so the descriptor is closed at once.
        std::string pattern = TempDir() + "/vxfillXXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) throw std::system_error(errno, std::generic_category(), pattern);
        ::close(fd);
        output = pattern;
    } catch (const std::exception& e) {
        host_.status(std::string("Не успях да попълня документа: ") + e.what());
        // Without a temporary file the whole run ends: the remaining files are dropped and no Done
        // is queued.
        queue_.clear();
        return;
    }
    api::TFillRequest fill{source, output, answers_, mark_};
    host_.fill(
        std::move(fill), [this, output](auto& r) { JobDone(r, output); },
        "Попълвам „" + ui::FileNameOf(source) + "“…");
}

void TFillFlow::JobDone(api::TReply<api::TFilledState>& reply, const std::string& output) {
    if (reply.ok) {
        ++filled_;
        lastPath_ = output;
        lastName_ = reply.value.fileName;
        lastPlaces_ = reply.value.places;
    } else {
        std::error_code ec;
        fs::remove(output, ec);
        // An empty path tells Done that there is nothing to save, so a failed file is skipped and
        // the run goes on.
        lastPath_.clear();
        host_.status("Не успях да попълня документа: " + reply.error);
    }
    ui::QueueAsyncCall(this, [this] { Done(); });
}

void TFillFlow::Done() {
    if (!lastPath_.empty()) {
        const std::string path = lastPath_;
        // Cleared before the save dialog opens, so a Done that runs meanwhile cannot save the same
        // document twice.
        lastPath_.clear();
        Save(path, lastName_, lastPlaces_);
    }
    if (!queue_.empty()) {
        Next();
    } else if (filled_ > 0) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "Готово: %d попълнени документа.", filled_);
        host_.status(buf);
    }
}

void TFillFlow::Save(const std::string& path, const std::string& name, int places) {
    try {
        const std::string ext = fs::path(name).extension().string();  // with its dot
        ui::SaveDialogOptions o;
        o.Title = "Запази попълнения документ";
        o.FileName = name;
        // The dialog takes the extension without its dot: "a.docx" gives "docx" here and "*.docx"
        // in the filter.
        o.DefaultExt = ext.empty() ? std::string() : ext.substr(1);
        o.Filter = "Документ (*" + ext + ")|*" + ext + "|Всички файлове (*.*)|*.*";
        o.OverwritePrompt = true;
        std::string target;
        if (!ui::SaveFileDialog(o, target)) {
            std::error_code ec;
            fs::remove(path, ec);
            return;
        }
        if (fs::exists(target)) fs::remove(target);
        std::error_code ec;
        // A rename cannot cross file systems, and the temporary folder may be on another one than
        // the target. The error code keeps that from throwing, so the copy below can take over.
        fs::rename(path, target, ec);
        if (ec) {
            fs::copy_file(path, target, fs::copy_options::overwrite_existing);
            fs::remove(path);
        }
        const std::string shown = ui::FileNameOf(target);
        if (places < 1) {
            host_.status("Записано: " + shown);
        } else {
            char buf[64];
            std::snprintf(buf, sizeof buf, " (%d попълнени места)", places);
            host_.status("Записано: " + shown + buf);
        }
    } catch (const std::exception& e) {
        host_.status(std::string("Файлът не може да се запише: ") + e.what());
    }
}

}  // namespace chat
