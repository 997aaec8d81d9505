// Printing through the toolkit's print dialog (GtkPrintOperation), and the
// same pages written straight to a PDF file.
//
// The document is drawn on an ordinary Canvas whose pixels are 1/TextResolution()
// inch, so text laid out in points on a screen canvas keeps its size on paper.
// The page body is the printable area inside the printer's margins.
//
// GUI thread only; both calls run to the end before they return.
#pragma once

#include <string>

#include "ui/types.h"

namespace ui {

class Canvas;
class Form;

class PrintDocument {
public:
    virtual ~PrintDocument() = default;
    // Lays the document out for a page body of this size; returns the number
    // of pages (at least 1).
    virtual int Paginate(Canvas& canvas, Size body) = 0;
    // Draws page index (from 0) with the body's top left at 0, 0.
    virtual void DrawPage(Canvas& canvas, Size body, int index) = 0;
};

enum class PrintResult { Printed, Cancelled, Failed };

// Shows the print dialog over owner (may be nullptr) with jobName as the
// document's name; error gets the toolkit's message on failure.
PrintResult Print(Form* owner, const std::string& jobName, PrintDocument& document,
                  std::string& error);
// Writes the document as a PDF file at path, on A4 unless the default page
// setup says otherwise, without any dialog.
PrintResult ExportPdf(const std::string& path, const std::string& jobName, PrintDocument& document,
                      std::string& error);

}  // namespace ui
