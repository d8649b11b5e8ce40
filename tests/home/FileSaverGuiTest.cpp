#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "core/ui/HXToastManager.h"
#include "fakes/FakeFileDialog.h"
#include "fakes/FakeToastSurface.h"
#include "fakes/ManualDispatch.h"
#include "home/FileSaver.h"

namespace mivora::test {
namespace {

void settle() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

GtkWidget* shownWindow(GtkWindowType type, GdkWindowTypeHint hint) {
    GtkWidget* window = gtk_window_new(type);
    gtk_window_set_type_hint(GTK_WINDOW(window), hint);
    gtk_window_set_default_size(GTK_WINDOW(window), 120, 80);
    gtk_widget_show(window);
    return window;
}

// The save panel belongs to the application's window, never to a toast or a floating panel
// that happens to be shown, before or after it.
TEST(FileSaverGuiTest, ThePanelIsModalOverTheApplicationWindow) {
    GtkWidget* before = shownWindow(GTK_WINDOW_TOPLEVEL, GDK_WINDOW_TYPE_HINT_NOTIFICATION);
    GtkWidget* popup = shownWindow(GTK_WINDOW_POPUP, GDK_WINDOW_TYPE_HINT_NORMAL);
    GtkWidget* main = shownWindow(GTK_WINDOW_TOPLEVEL, GDK_WINDOW_TYPE_HINT_NORMAL);
    GtkWidget* after = shownWindow(GTK_WINDOW_TOPLEVEL, GDK_WINDOW_TYPE_HINT_UTILITY);
    settle();

    ManualDispatch dispatch;
    HXToastManager toast(std::make_unique<FakeToastSurface>(), dispatch);
    FakeFileDialog dialog;
    FileSaver saver(dialog, toast, {});
    saver.save("a.log", "log", std::make_shared<const std::string>("x"));
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].options.parent, GTK_WINDOW(main));

    // Without an application window the panel stands alone.
    gtk_widget_destroy(main);
    settle();
    saver.save("a.log", "log", std::make_shared<const std::string>("x"));
    ASSERT_EQ(dialog.shown.size(), 2u);
    EXPECT_EQ(dialog.shown[1].options.parent, nullptr);
    for (GtkWidget* w : {before, popup, after}) gtk_widget_destroy(w);
    settle();
}

}  // namespace
}  // namespace mivora::test
