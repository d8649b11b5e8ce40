#pragma once

#include <gtest/gtest.h>
#include <gtkmm/main.h>

namespace mivora::test {

// A fixture for display tests that use gtkmm objects: GTK itself is initialised by the test
// main, but gtkmm's wrappers are only set up by an application object or this call.
class GtkmmTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { Gtk::Main::init_gtkmm_internals(); }
};

}  // namespace mivora::test
