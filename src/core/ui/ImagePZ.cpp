/*
 * Turns pixbufs into PNG or JPEG bytes through gdk-pixbuf's buffer saver, and writes those bytes
 * through AtomicFile after making the parent folder. It also renders a Cairo drawing callback into
 * a new pixbuf. Every encoder goes through one helper, and both file writers encode first and then
 * pass the bytes to one writer. A null image therefore ends as no data and a false result.
 */
#include "core/ui/ImagePZ.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "core/Log.h"
#include "core/storage/AtomicFile.h"

namespace mivora::pz {

namespace {

// Gives an empty vector for a null image or a failed save. The options are one key and value pair,
// and a null key ends the varargs list, so PNG gets no options.
std::vector<uint8_t> encode(GdkPixbuf* image, const char* type, const char* optionKey,
                            const char* optionValue) {
    if (!image) return {};
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    const gboolean ok = gdk_pixbuf_save_to_buffer(image, &buffer, &size, type, &error, optionKey,
                                                  optionValue, nullptr);
    if (error) g_error_free(error);
    std::vector<uint8_t> data;
    if (ok && buffer) data.assign(buffer, buffer + size);
    g_free(buffer);
    return data;
}

bool writeFile(const std::vector<uint8_t>& data, const std::string& path) {
    if (path.empty()) return false;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) return false;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        if (ec) return false;
    }
    if (data.empty()) return false;
    if (auto problem = AtomicFile::write(path, data)) {
        HXLog("image not saved: {}", *problem);
        return false;
    }
    return true;
}

// gdk-pixbuf's JPEG quality is a whole number from 0 to 100.
std::string jpegQuality(double quality) {
    // NaN would pass through clamp unchanged, so it is taken as full quality. For example, 0.856
    // becomes 86 and 1.7 becomes 100.
    if (std::isnan(quality)) quality = 1.0;
    return std::to_string(std::lround(std::clamp(quality, 0.0, 1.0) * 100.0));
}

}  // namespace

std::vector<uint8_t> pz_PNGData(const Glib::RefPtr<Gdk::Pixbuf>& image) {
    return encode(image ? image->gobj() : nullptr, "png", nullptr, nullptr);
}

std::vector<uint8_t> pz_PNGData(GdkPixbuf* image) {
    return encode(image, "png", nullptr, nullptr);
}

std::vector<uint8_t> pz_JPEGData(const Glib::RefPtr<Gdk::Pixbuf>& image, double quality) {
    return encode(image ? image->gobj() : nullptr, "jpeg", "quality", jpegQuality(quality).c_str());
}

bool pz_writeToFileAsPNG(const Glib::RefPtr<Gdk::Pixbuf>& image, const std::string& path) {
    if (path.empty()) return false;
    return writeFile(pz_PNGData(image), path);
}

bool pz_writeToFileAsJPEG(const Glib::RefPtr<Gdk::Pixbuf>& image, const std::string& path,
                          double quality) {
    if (path.empty()) return false;
    return writeFile(pz_JPEGData(image, quality), path);
}

Glib::RefPtr<Gdk::Pixbuf> pz_imageWithSize(
    FrameSize size,
    const std::function<void(const Cairo::RefPtr<Cairo::Context>&)>& graphicsContext) {
    // The negated test also rejects NaN sizes. The 32768 bound keeps both sides inside int and
    // within Cairo's image surface limit.
    if (!(size.width >= 1 && size.height >= 1) || size.width >= 32768 || size.height >= 32768) {
        return {};
    }
    const int width = static_cast<int>(size.width);
    const int height = static_cast<int>(size.height);
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
    {
        auto context = Cairo::Context::create(surface);
        context->save();
        graphicsContext(context);
        context->restore();
    }
    surface->flush();
    // gdk converts Cairo's premultiplied ARGB into a non-premultiplied pixbuf. A null result
    // becomes an empty RefPtr.
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface->cobj(), 0, 0, width, height);
    return pixbuf ? Glib::wrap(pixbuf) : Glib::RefPtr<Gdk::Pixbuf>();
}

}  // namespace mivora::pz
