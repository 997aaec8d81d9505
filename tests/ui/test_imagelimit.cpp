// Decoding with the size limit: the limit itself, refusal from the header of
// bytes and files, and ordinary images passing through whole.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <string>

#include "support/tempdir.h"
#include "ui/image.h"
#include "ui/imagelimit.h"

namespace {

// One column wider than 10000 x 10000, so it passes the limit by just 10000 pixels.
const std::string kHugePng =
    std::string(VX_SOURCE_DIR) + "/tests/skin/data/over_100_megapixels.png";

// A file that cannot be opened gives an empty string and no error, so callers have to check for
// that themselves.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A w x h opaque PNG, encoded.
std::string PngBytes(int w, int h) {
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
    gdk_pixbuf_fill(pb, 0x336699FFu);
    gchar* buf = nullptr;
    gsize size = 0;
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pb, &buf, &size, "png", nullptr, nullptr));
    // Copied by length, since PNG data contains zero bytes, and before g_free releases the
    // encoder's buffer.
    std::string bytes(buf, size);
    g_free(buf);
    g_object_unref(pb);
    return bytes;
}

// The limit of 100 million pixels is inclusive and applies to the product, not to a side:
// 100000000 x 1 passes, 10001 x 10000 = 100010000 does not. INT_MAX x INT_MAX overflows an int, so
// the comparison must not be made on an int product. Zero and negative sides are refused too.
TEST(ImageLimit, PixelCountBoundary) {
    const struct {
        int w, h;
        bool allowed;
    } cases[] = {
        {1, 1, true},
        {10000, 10000, true},
        {100000000, 1, true},
        {10001, 10000, false},
        {100000001, 1, false},
        {30000, 30000, false},
        {INT_MAX, INT_MAX, false},
        {0, 10, false},
        {10, -1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::ImagePixelsAllowed(c.w, c.h), c.allowed) << c.w << "x" << c.h;
}

TEST(ImageLimit, TooLargeBytesAndFilesAreRefusedFromTheirHeader) {
    const std::string bytes = Slurp(kHugePng);
    // Stops here if the data file could not be read; otherwise the checks below would be judging
    // the decoding of empty input.
    ASSERT_FALSE(bytes.empty());
    const ui::TDecodedImage fromBytes = ui::DecodeImageBytes(bytes);
    const ui::TDecodedImage fromFile = ui::DecodeImageFile(kHugePng);
    // Bytes and file must give the same answer: no pixbuf, yet the dimensions are filled in and
    // the message quotes them.
    for (const ui::TDecodedImage* d : {&fromBytes, &fromFile}) {
        EXPECT_EQ(d->pixbuf, nullptr);
        EXPECT_TRUE(d->tooLarge);
        EXPECT_EQ(d->width, 10001);
        EXPECT_EQ(d->height, 10000);
        EXPECT_EQ(d->error,
                  "Изображението е твърде голямо: 10001×10000 точки (най-много 100 мегапиксела).");
    }
    // The captcha and every other picture decoded from memory go through it.
    EXPECT_TRUE(ui::Image::FromEncoded(bytes).Empty());
    EXPECT_TRUE(ui::Image::FromFile(kHugePng).Empty());
}

TEST(ImageLimit, OrdinaryImagesDecodeWhole) {
    vxtest::TempDir dir;
    // Larger than one piece fed to the loader.
    const std::string bytes = PngBytes(300, 200);
    const std::string path = dir.Write("ok.png", bytes);
    for (const ui::TDecodedImage& d : {ui::DecodeImageBytes(bytes), ui::DecodeImageFile(path)}) {
        ASSERT_NE(d.pixbuf, nullptr) << d.error;
        EXPECT_FALSE(d.tooLarge);
        EXPECT_EQ(gdk_pixbuf_get_width(d.pixbuf), 300);
        EXPECT_EQ(gdk_pixbuf_get_height(d.pixbuf), 200);
        // A successful decode leaves the caller holding a reference, one for each of the two
        // results.
        g_object_unref(d.pixbuf);
    }
    const ui::Image img = ui::Image::FromEncoded(bytes);
    EXPECT_EQ(img.Width(), 300);
    EXPECT_EQ(img.Height(), 200);
}

// Failures other than size leave tooLarge false and explain themselves in error, so callers can
// tell the two kinds apart. Each case is tried from memory and then from a file with the same
// bytes.
TEST(ImageLimit, BrokenInputFailsWithoutAPixbuf) {
    vxtest::TempDir dir;
    const std::string png = PngBytes(4, 4);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not an image", "это не картинка"},
        {"signature only", "\x89PNG\r\n\x1a\n"},
        {"cut in half", png.substr(0, png.size() / 2)},
    };
    for (const auto& c : cases) {
        const ui::TDecodedImage b = ui::DecodeImageBytes(c.bytes);
        EXPECT_EQ(b.pixbuf, nullptr) << c.name;
        EXPECT_FALSE(b.tooLarge) << c.name;
        EXPECT_FALSE(b.error.empty()) << c.name;
        const ui::TDecodedImage f = ui::DecodeImageFile(dir.Write("case.img", c.bytes));
        EXPECT_EQ(f.pixbuf, nullptr) << c.name;
        EXPECT_FALSE(f.error.empty()) << c.name;
    }
    // Nothing was written under this name, and the message has to say which file could not be
    // read.
    const ui::TDecodedImage missing = ui::DecodeImageFile(dir.File("missing.png"));
    EXPECT_EQ(missing.pixbuf, nullptr);
    EXPECT_NE(missing.error.find("missing.png"), std::string::npos) << missing.error;
}

}  // namespace
