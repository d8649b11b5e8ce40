/* The baseline: a bare GTK 3 window with the same title, started the same way. */
#include <gtk/gtk.h>

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(w), "MivoraAI");
    gtk_window_set_default_size(GTK_WINDOW(w), 800, 600);
    g_signal_connect(w, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show(w);
    gtk_main();
    return 0;
}
