/*
 * Gives each test its own temp home, holding a user-defaults file under config and a profile tree
 * under resources/DeviceConfigs. A DeviceConfigManger is built over a private session record and
 * those defaults. Tests write device.json files and PNG images into the tree, then call load with
 * a model number. load puts a mouse item with that deviceNum into the session and makes the store
 * rescan the tree, so files must be written before load for the scan to see them.
 */
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/HXUserInfoData.h"
#include "core/storage/UserDefaults.h"
#include "profiles/DeviceConfigManger.h"
#include "support/TempHome.h"

namespace mivora::test {

// A store with its own session record and user defaults over a profile tree in a temp folder.
class ProfileFixture : public ::testing::Test {
  protected:
    // Members are declared home, defaults, session, store, so the temp root exists before defaults
    // and store take paths under it.
    ProfileFixture()
        : defaults("standard", home.root() / "config"),
          store(session, defaults, home.root() / "resources") {}

    std::filesystem::path tree() const { return home.root() / "resources" / "DeviceConfigs"; }

    void setModel(int64_t number) {
        auto item = std::make_shared<HXMouseInfoItem>();
        item->deviceNum = number;
        item->sn = "SN-TEST";
        session.setMouseInfoItem(item);
    }

    void load(int64_t number) {
        setModel(number);
        store.listFilesAndDirectoriesAt(tree());
    }

    void writeText(const std::filesystem::path& relative, const std::string& text) {
        const auto path = tree() / relative;
        std::filesystem::create_directories(path.parent_path());
        // Binary mode writes the text byte for byte. The temporary stream flushes and closes at
        // the end of the statement.
        std::ofstream(path, std::ios::binary) << text;
    }

    void writeProfile(const std::filesystem::path& folder, const nlohmann::json& doc) {
        writeText(folder / "device.json", doc.dump(2));
    }

    // A PNG of one colour, or of a gradient when red < 0.
    static void writePng(const std::filesystem::path& path, int width, int height, int red = -1) {
        std::filesystem::create_directories(path.parent_path());
        GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
        // Rows can be padded past width times four bytes, so each row is addressed through the
        // stride.
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The pixbuf has alpha and 8 bits per sample, so each pixel takes four bytes.
                guchar* p = pixels + y * stride + x * 4;
                // In gradient mode, the pixel at x 2, y 1 gets red 14, green 5 and blue 9.
                p[0] = static_cast<guchar>(red < 0 ? x * 7 : red);
                p[1] = static_cast<guchar>(y * 5);
                p[2] = static_cast<guchar>((x + y) * 3);
                p[3] = 255;
            }
        ASSERT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr));
        g_object_unref(pixbuf);
    }
    void writeImage(const std::filesystem::path& relative, int red) {
        writePng(tree() / relative, 4, 3, red);
    }
    std::string imageText(const std::filesystem::path& relative) {
        // "none" tells a missing image apart from an empty result string.
        return DeviceConfigManger::getTheImagAccordingToThePath(tree() / relative).value_or("none");
    }

    TempHome home;
    UserDefaults defaults;
    HXUserInfoData session;
    DeviceConfigManger store;
};

}  // namespace mivora::test
