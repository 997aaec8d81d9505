// Page photos for the photos-to-document tests: typed Bulgarian pages lying
// slightly turned on a desk, drawn with cairo and saved as JPEG, PNG or BMP.
#include "forms/test_scanform_photos.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace scantest {

namespace {

// Renders one synthetic page per call and encodes it to disk, with layout, tilt and text all
// derived from the page number and image size, without randomness. WritePagePhoto owns the flow:
// it makes a cairo surface, has DrawPhoto paint it, copies the pixels into a GdkPixbuf and saves
// that in the requested format. The two text tables are the only shared data and are read-only.
const char* const kTitles[] = {
    "ДОГОВОР ЗА НАЕМ",
    "НОТАРИАЛЕН АКТ",
    "ПЪЛНОМОЩНО",
    "ИСКОВА МОЛБА",
    "ДОГОВОР ЗА ПОКУПКО-ПРОДАЖБА",
    "ДЕКЛАРАЦИЯ",
    "СПОРАЗУМЕНИЕ",
    "ЗАПОВЕД",
    "ПРОТОКОЛ",
    "УДОСТОВЕРЕНИЕ",
    "ЗАЯВЛЕНИЕ",
    "АНЕКС",
};

// The lookup in DrawPhoto wraps at a literal 15, so adding or removing an entry means changing
// that number too; the titles are tied to a literal 12 in the same way.
const char* const kLines[] = {
    "Днес, 12.03.2026 г., в гр. София, между страните:",
    "1. Иван Петров Георгиев, ЕГН 7501011234, с адрес",
    "гр. София, ул. „Витоша“ № 15, наричан за краткост НАЕМОДАТЕЛ,",
    "и 2. Мария Стоянова Иванова, наричана НАЕМАТЕЛ,",
    "се сключи настоящият договор за следното:",
    "Чл. 1. Наемодателят предоставя за временно и възмездно",
    "ползване недвижим имот, представляващ апартамент № 7,",
    "със застроена площ 68 кв. м, ведно с избено помещение.",
    "Чл. 2. Месечната наемна цена е в размер на 900 лв.,",
    "платима до пето число на текущия месец по банков път.",
    "Чл. 3. Договорът се сключва за срок от една година.",
    "Чл. 4. Наемателят е длъжен да ползва имота с грижата",
    "на добър стопанин и да заплаща консумативите.",
    "Чл. 5. При прекратяване имотът се връща във вида,",
    "в който е предаден, като се отчита обичайното овехтяване.",
};

// Paints back to front, since each layer covers the one before. Sheet, type and spacing scale from
// pageW, so the layout keeps its proportions at any resolution.
void DrawPhoto(cairo_t* cr, int w, int h, int page) {
    // The desk.
    cairo_pattern_t* desk = cairo_pattern_create_linear(0, 0, w, h);
    cairo_pattern_add_color_stop_rgb(desk, 0, 0.42, 0.30, 0.20);
    cairo_pattern_add_color_stop_rgb(desk, 1, 0.26, 0.18, 0.12);
    cairo_set_source(cr, desk);
    cairo_paint(cr);
    cairo_pattern_destroy(desk);

    // The sheet takes the largest height that leaves both sides within 90% of the image. For 1000
    // x 1000 the height limits it: 900 high, about 636 wide; for 600 x 1000 the width does: about
    // 764 high, 540 wide.
    const double pageH = std::min(h * 0.9, w * 0.9 / 0.707);
    const double pageW = pageH * 0.707;
    // The tilt is one of seven steps from -0.036 to 0.036 radians, about two degrees either way,
    // repeating every seven pages. Page 1 gives 37 % 7 - 3 = -1, so -0.012; page 5 gives 0 and
    // lies straight.
    const double angle = ((page * 37) % 7 - 3) * 0.012;
    cairo_save(cr);
    // Moving the origin to the image centre before rotating turns the sheet about its own middle;
    // coordinates below are relative to that centre.
    cairo_translate(cr, w / 2.0, h / 2.0);
    cairo_rotate(cr, angle);
    // Shadow, then the sheet with a faint light fall-off.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_rectangle(cr, -pageW / 2 + pageW * 0.012, -pageH / 2 + pageW * 0.018, pageW, pageH);
    cairo_fill(cr);
    cairo_pattern_t* paper =
        cairo_pattern_create_linear(-pageW / 2, -pageH / 2, pageW / 2, pageH / 2);
    cairo_pattern_add_color_stop_rgb(paper, 0, 0.99, 0.98, 0.95);
    cairo_pattern_add_color_stop_rgb(paper, 1, 0.88, 0.87, 0.83);
    cairo_set_source(cr, paper);
    cairo_rectangle(cr, -pageW / 2, -pageH / 2, pageW, pageH);
    cairo_fill(cr);
    cairo_pattern_destroy(paper);

    const double margin = pageW * 0.1;
    const double left = -pageW / 2 + margin;
    double y = -pageH / 2 + margin * 1.3;
    cairo_set_source_rgb(cr, 0.12, 0.12, 0.14);
    cairo_select_font_face(cr, "DejaVu Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, pageW * 0.045);
    const char* title = kTitles[static_cast<std::size_t>(page - 1) % 12];
    cairo_text_extents_t ext;
    cairo_text_extents(cr, title, &ext);
    cairo_move_to(cr, -ext.width / 2, y);
    cairo_show_text(cr, title);
    y += pageW * 0.09;
    cairo_select_font_face(cr, "DejaVu Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    const double size = pageW * 0.021;
    cairo_set_font_size(cr, size);
    const int lines = 26;
    // Rows 8 and 17 become gaps, leaving at most 24 printed lines. With these proportions the row
    // count ends the loop, well before y reaches the space kept for the page number.
    for (int i = 0; i < lines && y < pageH / 2 - margin * 1.4; ++i) {
        if (i % 9 == 8) {
            y += size * 0.9;  // a paragraph break
            continue;
        }
        cairo_move_to(cr, left, y);
        // Starting at the page number gives neighbouring pages different text: page 1 opens with
        // entry 1, page 15 with entry 0.
        cairo_show_text(cr, kLines[static_cast<std::size_t>(i + page) % 15]);
        y += size * 1.55;
    }
    const std::string number = "— " + std::to_string(page) + " —";
    cairo_text_extents(cr, number.c_str(), &ext);
    cairo_move_to(cr, -ext.width / 2, pageH / 2 - margin * 0.6);
    cairo_show_text(cr, number.c_str());
    cairo_restore(cr);
}

}  // namespace

// Throws std::runtime_error when saving fails. The format must be a non-null name that gdk-pixbuf
// can write.
void WritePagePhoto(const std::string& path, int width, int height, int page, const char* format) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(s);
    DrawPhoto(cr, width, height, page);
    cairo_destroy(cr);
    // Pending drawing must reach memory before the pixels are read directly.
    cairo_surface_flush(s);

    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    const int srcStride = cairo_image_surface_get_stride(s);
    const unsigned char* src = cairo_image_surface_get_data(s);
    const int dstStride = gdk_pixbuf_get_rowstride(pb);
    guchar* dst = gdk_pixbuf_get_pixels(pb);
    for (int y = 0; y < height; ++y) {
        // Cairo holds each RGB24 pixel as a native-endian 32-bit word, so shifts extract the
        // channels on any byte order. Rows may be padded, hence separate strides for source and
        // target.
        const auto* row = reinterpret_cast<const std::uint32_t*>(src + y * srcStride);
        guchar* d = dst + y * dstStride;
        for (int x = 0; x < width; ++x) {
            d[3 * x] = static_cast<guchar>(row[x] >> 16);
            d[3 * x + 1] = static_cast<guchar>(row[x] >> 8);
            d[3 * x + 2] = static_cast<guchar>(row[x]);
        }
    }
    // Released only after the copy, because src points into the surface's own memory.
    cairo_surface_destroy(s);
    GError* error = nullptr;
    const std::string fmt = format;
    // The quality option is passed for JPEG alone, as other savers may not accept it.
    const bool ok =
        fmt == "jpeg" ? gdk_pixbuf_save(pb, path.c_str(), "jpeg", &error, "quality", "85", nullptr)
                      : gdk_pixbuf_save(pb, path.c_str(), format, &error, nullptr);
    g_object_unref(pb);
    if (!ok) {
        const std::string why = error ? error->message : "?";
        if (error) g_error_free(error);
        throw std::runtime_error("cannot write " + path + ": " + why);
    }
}

}  // namespace scantest
