/*
 * Exercises the pz image helpers against real gdk-pixbuf: drawing into a pixbuf through a Cairo
 * callback, encoding to PNG and JPEG, and writing those encodings to disk. Every test starts from
 * the same two-colour image and checks results by decoding the bytes back and reading single
 * pixels. Together the cases fix how the size is cut to whole pixels, the straight alpha of the
 * output, how a 0–1 quality maps onto a JPEG percentage, folder creation, the refusal of paths
 * with no folder part, and the whole replacement of an existing file.
 */
#include <gdkmm/pixbufloader.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/ui/ImagePZ.h"
#include "support/GtkmmTest.h"
#include "support/TempHome.h"

namespace mivora {
namespace {

using ImagePZ = test::GtkmmTest;

// RGBA of one pixel of a pixbuf.
std::array<int, 4> pixel(const Glib::RefPtr<Gdk::Pixbuf>& image, int x, int y) {
    // The row starts at y times the rowstride, which can exceed width times channels because of
    // row padding. Within a row each pixel takes n_channels bytes.
    const guint8* p =
        image->get_pixels() + y * image->get_rowstride() + x * image->get_n_channels();
    // A pixbuf without alpha has three channels, so its opacity is reported as full.
    return {p[0], p[1], p[2], image->get_has_alpha() ? p[3] : 255};
}

Glib::RefPtr<Gdk::Pixbuf> decode(const std::vector<uint8_t>& data) {
    auto loader = Gdk::PixbufLoader::create();
    // The loader works out the format from the bytes, so this one helper decodes both the PNG and
    // the JPEG output.
    loader->write(data.data(), data.size());
    loader->close();
    return loader->get_pixbuf();
}

// Left half opaque red, right half half-transparent blue, drawn through the callback.
Glib::RefPtr<Gdk::Pixbuf> twoHalves() {
    // The first test gets 8 by 4 pixels back from a request of 8.9 by 4.2, so fractional sizes are
    // cut down rather than rounded.
    return pz::pz_imageWithSize({8.9, 4.2}, [](const Cairo::RefPtr<Cairo::Context>& cr) {
        cr->set_source_rgba(1, 0, 0, 1);
        cr->rectangle(0, 0, 4, 4);
        cr->fill();
        cr->set_source_rgba(0, 0, 1, 0.5);
        cr->rectangle(4, 0, 4, 4);
        cr->fill();
    });
}

TEST_F(ImagePZ, DrawnImageHasWholePixelsAndStraightAlpha) {
    auto image = twoHalves();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->get_width(), 8);
    EXPECT_EQ(image->get_height(), 4);
    EXPECT_EQ(pixel(image, 1, 1), (std::array<int, 4>{255, 0, 0, 255}));
    const auto blue = pixel(image, 6, 2);
    EXPECT_EQ(blue[2], 255);
    // Half-transparent blue reads as full blue with alpha near 128. That is straight alpha: a
    // premultiplied value would have halved the blue channel.
    EXPECT_NEAR(blue[3], 128, 1);

    int calls = 0;
    // A width under one whole pixel, a zero height or a negative width each give no image, and the
    // drawing callback is not run.
    for (FrameSize tooSmall : {FrameSize{0.9, 10}, FrameSize{10, 0}, FrameSize{-5, 5}}) {
        EXPECT_FALSE(pz::pz_imageWithSize(tooSmall, [&](auto&) { ++calls; }));
    }
    EXPECT_EQ(calls, 0);
}

TEST_F(ImagePZ, EncodesPngLosslesslyAndJpegAtFullQuality) {
    auto image = twoHalves();
    const auto png = pz::pz_PNGData(image);
    ASSERT_GT(png.size(), 8u);
    // Byte 1 of a PNG signature is 'P'.
    EXPECT_EQ(png[1], 'P');
    auto back = decode(png);
    EXPECT_EQ(pixel(back, 1, 1), pixel(image, 1, 1));
    EXPECT_EQ(pixel(back, 6, 2), pixel(image, 6, 2));

    const auto jpeg = pz::pz_JPEGData(image);
    ASSERT_GT(jpeg.size(), 2u);
    // 0xFF 0xD8 is the JPEG start-of-image marker.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    auto red = pixel(decode(jpeg), 1, 1);
    EXPECT_GT(red[0], 240);
    EXPECT_LT(red[1], 15);

    // An empty pixbuf handle gives empty data rather than an error.
    EXPECT_TRUE(pz::pz_PNGData({}).empty());
}

TEST_F(ImagePZ, WritesFilesIntoNewFoldersButNeverABareName) {
    test::TempHome home;
    auto image = twoHalves();
    const auto folder = home.root() / "new" / "nested";
    EXPECT_TRUE(pz::pz_writeToFileAsPNG(image, (folder / "a.png").string()));
    EXPECT_TRUE(pz::pz_writeToFileAsJPEG(image, (folder / "a.jpg").string()));
    EXPECT_EQ(decode(pz::pz_PNGData(image))->get_width(),
              Gdk::Pixbuf::create_from_file((folder / "a.png").string())->get_width());
    EXPECT_GT(std::filesystem::file_size(folder / "a.jpg"), 0u);

    // Changing into the temporary root means a bare name would be written there if it were
    // accepted. Restoring the old directory afterwards keeps later tests unaffected.
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(home.root());
    EXPECT_FALSE(pz::pz_writeToFileAsPNG(image, "bare.png"));
    EXPECT_FALSE(pz::pz_writeToFileAsJPEG(image, "bare.jpg"));
    EXPECT_FALSE(std::filesystem::exists(home.root() / "bare.png"));
    EXPECT_FALSE(std::filesystem::exists(home.root() / "bare.jpg"));
    std::filesystem::current_path(before);

    EXPECT_FALSE(pz::pz_writeToFileAsPNG(image, ""));
    // A folder that cannot be made: a file stands where it should be.
    EXPECT_FALSE(pz::pz_writeToFileAsPNG(image, (folder / "a.png" / "b.png").string()));
}

// The quality runs from 0 to 1 and reaches gdk-pixbuf as a whole percentage.
TEST_F(ImagePZ, JpegQualityFromZeroToOneBecomesAPercentage) {
    auto image = twoHalves();
    // Encodes through gdk-pixbuf directly with an exact percentage string, giving the reference
    // bytes that each quality must reproduce.
    auto atPercent = [&](const char* percent) {
        gchar* buffer = nullptr;
        gsize size = 0;
        EXPECT_TRUE(gdk_pixbuf_save_to_buffer(image->gobj(), &buffer, &size, "jpeg", nullptr,
                                              "quality", percent, nullptr));
        std::vector<uint8_t> data(buffer, buffer + size);
        g_free(buffer);
        return data;
    };
    struct Case {
        double quality;
        const char* percent;
    } cases[] = {{0.5, "50"},   {1.0, "100"}, {0.004, "0"}, {0.996, "100"},
                 {0.125, "13"}, {-1, "0"},    {7, "100"},   {std::nan(""), "100"}};
    // From the cases: quality times 100 is rounded to the nearest whole number, so 0.125 becomes
    // 13 and 0.004 becomes 0. Values outside 0–1 are clamped, and NaN gives 100.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quality);
        EXPECT_EQ(pz::pz_JPEGData(image, c.quality), atPercent(c.percent));
    }
    // With no quality given, the encoder uses 100.
    EXPECT_EQ(pz::pz_JPEGData(image), atPercent("100"));
    EXPECT_LT(pz::pz_JPEGData(image, 0.5).size(), pz::pz_JPEGData(image).size());
}

// Writing over a file replaces it whole, through a temporary file that does not stay behind.
TEST_F(ImagePZ, WritingReplacesAFileWhole) {
    test::TempHome home;
    auto image = twoHalves();
    const auto file = home.root() / "shot.jpg";
    std::ofstream(file) << "an older file";
    ASSERT_TRUE(pz::pz_writeToFileAsJPEG(image, file.string(), 0.5));
    std::ifstream in(file, std::ios::binary);
    // The file is read as raw bytes so that it can be compared with the exact encoder output.
    const std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(written, pz::pz_JPEGData(image, 0.5));
    ASSERT_TRUE(pz::pz_writeToFileAsPNG(image, file.string()));
    EXPECT_EQ(Gdk::Pixbuf::create_from_file(file.string())->get_width(), 8);
    size_t entries = 0;
    // Only the target file may remain; a leftover temporary would show up as a second entry.
    for (const auto& e : std::filesystem::directory_iterator(home.root())) {
        EXPECT_EQ(e.path().filename(), "shot.jpg");
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace mivora
