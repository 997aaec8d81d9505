/*
 * Runs a GTK print operation, with a dialog or as a PDF export, and lets a PrintDocument draw its
 * pages on a Canvas laid over the operation's cairo context. Print and ExportPdf each make an
 * operation and hand it to Run, which connects begin-print (paginate, set the page count) and
 * draw-page (one page a call) to a Job on its own stack. The run blocks until it is done, so the
 * Job outlives both callbacks. An exception from the document marks the Job as failed, which Run
 * reports as PrintResult::Failed.
 */
#include "ui/print.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "ui/canvas.h"
#include "ui/exception.h"
#include "ui/font.h"
#include "ui/form.h"
#include "ui/native.h"

namespace ui {

namespace {

struct Job {
    PrintDocument* document;
    bool failed = false;
};

// Canvas pixels per point of the print context (set up in points).
double PixelsPerPoint() {
    // At a resolution of 96 this is 96 / 72 = 1.33 pixels a point.
    return TextResolution() / 72.0;
}

// Rounds down, so the body does not reach past the printable area: 540.5 points at 96 per inch are
// 720.67 pixels and give 720.
Size BodyOf(GtkPrintContext* context) {
    const double k = PixelsPerPoint();
    return {static_cast<int>(std::floor(gtk_print_context_get_width(context) * k)),
            static_cast<int>(std::floor(gtk_print_context_get_height(context) * k))};
}

std::unique_ptr<Canvas> PageCanvas(GtkPrintContext* context) {
    cairo_t* cr = gtk_print_context_get_cairo_context(context);
    // Paired with the cairo_restore in the callers, which takes the scale below off again once the
    // canvas is gone.
    cairo_save(cr);
    const double k = PixelsPerPoint();
    cairo_scale(cr, 1.0 / k, 1.0 / k);
    std::unique_ptr<Canvas> canvas = MakeCanvas(cr);
    return canvas;
}

void OnBeginPrint(GtkPrintOperation* op, GtkPrintContext* context, gpointer data) {
    auto* job = static_cast<Job*>(data);
    int pages = 1;
    // An exception must not unwind through GTK's C frames, so it ends here. The page count is then
    // still 1, since GTK needs a positive one before it renders.
    try {
        std::unique_ptr<Canvas> canvas = PageCanvas(context);
        pages = std::max(1, job->document->Paginate(*canvas, BodyOf(context)));
        canvas.reset();
        cairo_restore(gtk_print_context_get_cairo_context(context));
    } catch (...) {
        job->failed = true;
        HandleException(std::current_exception());
    }
    gtk_print_operation_set_n_pages(op, pages);
}

void OnDrawPage(GtkPrintOperation*, GtkPrintContext* context, gint page, gpointer data) {
    auto* job = static_cast<Job*>(data);
    try {
        std::unique_ptr<Canvas> canvas = PageCanvas(context);
        job->document->DrawPage(*canvas, BodyOf(context), page);
        canvas.reset();
        cairo_restore(gtk_print_context_get_cairo_context(context));
    } catch (...) {
        // GTK knows nothing of the exception and may report success; this flag is what makes Run
        // answer Failed.
        job->failed = true;
        HandleException(std::current_exception());
    }
}

PrintResult Run(GtkPrintOperation* op, GtkPrintOperationAction action, GtkWindow* parent,
                PrintDocument& document, std::string& error) {
    Job job{&document};
    // The context gives its width and height in this unit, and BodyOf and PageCanvas count on
    // points.
    gtk_print_operation_set_unit(op, GTK_UNIT_POINTS);
    gtk_print_operation_set_embed_page_setup(op, TRUE);
    g_signal_connect(op, "begin-print", G_CALLBACK(OnBeginPrint), &job);
    g_signal_connect(op, "draw-page", G_CALLBACK(OnDrawPage), &job);
    GError* gerror = nullptr;
    const GtkPrintOperationResult result = gtk_print_operation_run(op, action, parent, &gerror);
    PrintResult outcome = PrintResult::Printed;
    if (result == GTK_PRINT_OPERATION_RESULT_ERROR) {
        error = gerror && gerror->message ? gerror->message : "";
        outcome = PrintResult::Failed;
    } else if (result == GTK_PRINT_OPERATION_RESULT_CANCEL) {
        outcome = PrintResult::Cancelled;
    } else if (job.failed) {
        outcome = PrintResult::Failed;
    }
    g_clear_error(&gerror);
    return outcome;
}

GtkPrintOperation* NewOperation(const std::string& jobName) {
    GtkPrintOperation* op = gtk_print_operation_new();
    // GTK takes the name as UTF-8; with other bytes the job keeps GTK's default name.
    if (g_utf8_validate(jobName.c_str(), -1, nullptr))
        gtk_print_operation_set_job_name(op, jobName.c_str());
    return op;
}

}  // namespace

PrintResult Print(Form* owner, const std::string& jobName, PrintDocument& document,
                  std::string& error) {
    GtkPrintOperation* op = NewOperation(jobName);
    GtkWidget* window = owner ? NativeWidget(*owner) : nullptr;
    const PrintResult r = Run(op, GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG,
                              window ? GTK_WINDOW(window) : nullptr, document, error);
    g_object_unref(op);
    return r;
}

PrintResult ExportPdf(const std::string& path, const std::string& jobName, PrintDocument& document,
                      std::string& error) {
    GtkPrintOperation* op = NewOperation(jobName);
    GtkPageSetup* setup = gtk_page_setup_new();
    GtkPaperSize* a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
    gtk_page_setup_set_paper_size_and_default_margins(setup, a4);
    gtk_paper_size_free(a4);
    gtk_print_operation_set_default_page_setup(op, setup);
    // The operation holds its own reference to the setup.
    g_object_unref(setup);
    gtk_print_operation_set_export_filename(op, path.c_str());
    const PrintResult r = Run(op, GTK_PRINT_OPERATION_ACTION_EXPORT, nullptr, document, error);
    g_object_unref(op);
    return r;
}

}  // namespace ui
