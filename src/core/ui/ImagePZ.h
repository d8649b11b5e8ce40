#pragma once

#include <cairomm/context.h>
#include <gdkmm/pixbuf.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/ui/FrameRect.h"

// Image data and image files. An empty image encodes to no data and writes nothing.
namespace mivora::pz {

std::vector<uint8_t> pz_PNGData(const Glib::RefPtr<Gdk::Pixbuf>& image);
// The same for a plain pixbuf, usable before gtkmm's wrappers are set up.
std::vector<uint8_t> pz_PNGData(GdkPixbuf* image);
// quality from 0 to 1 (clamped) becomes gdk-pixbuf's 0 to 100, rounded; an alpha channel is
// dropped, as JPEG has none.
std::vector<uint8_t> pz_JPEGData(const Glib::RefPtr<Gdk::Pixbuf>& image, double quality = 1.0);

// Creates the folder when needed and replaces the file atomically (a failed write leaves an
// existing file as it was); false for an empty path, a bare file name, a folder that cannot be
// made or a failed write.
bool pz_writeToFileAsPNG(const Glib::RefPtr<Gdk::Pixbuf>& image, const std::string& path);
bool pz_writeToFileAsJPEG(const Glib::RefPtr<Gdk::Pixbuf>& image, const std::string& path,
                          double quality = 1.0);

// An image of the size (whole pixels) that the callback draws with a Cairo context on a
// transparent premultiplied ARGB surface. No image (and no call) below one pixel either way.
Glib::RefPtr<Gdk::Pixbuf> pz_imageWithSize(
    FrameSize size,
    const std::function<void(const Cairo::RefPtr<Cairo::Context>&)>& graphicsContext);

}  // namespace mivora::pz
