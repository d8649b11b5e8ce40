// How long the main loop stalls while the selection-translate button reads a large PRIMARY
// selection: another GTK process owns the selection (lines of 80 characters, or one line), this
// one reads it through the application's clipboard port while a 2-ms timer notes the longest
// gap between its ticks. Run it on an X server of its own (bench/selection_transfer.sh).
//   selection_transfer_bench [MiB] [rounds] [one-line: 0 or 1]
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/linux/GtkPasteboard.h"

namespace {

std::string text;

// The owner: offers the text on PRIMARY in every text format and serves it until killed.
int own(size_t mib, bool oneLine) {
    const std::string line = "The quick brown fox jumps over the lazy dog, again and again. ";
    text.reserve(mib << 20);
    for (size_t i = 0; i < (mib << 20); ++i) text += line[i % line.size()];
    if (!oneLine)
        for (size_t i = 79; i < text.size(); i += 80) text[i] = '\n';
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_text_targets(list, 0);
    gint count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    gtk_target_list_unref(list);
    const bool owned = gtk_clipboard_set_with_data(
        gtk_clipboard_get(GDK_SELECTION_PRIMARY), targets, static_cast<guint>(count),
        [](GtkClipboard*, GtkSelectionData* data, guint, gpointer) {
            gtk_selection_data_set_text(data, text.data(), static_cast<gint>(text.size()));
        },
        [](GtkClipboard*, gpointer) {}, nullptr);
    gtk_target_table_free(targets, count);
    if (!owned) return 1;
    gdk_display_sync(gdk_display_get_default());
    std::printf("ready\n");
    std::fflush(stdout);
    gtk_main();
    return 0;
}

struct Read {
    double seconds = 0;  // from the request to the answer
    double stall = 0;    // the longest gap between two timer ticks meanwhile
    size_t bytes = 0;
};

Read readOnce(mivora::Clipboard& clipboard) {
    struct Ticks {
        gint64 last = g_get_monotonic_time();
        gint64 longest = 0;
    } ticks;
    const guint timer = g_timeout_add(
        2,
        [](gpointer data) -> gboolean {
            auto* t = static_cast<Ticks*>(data);
            const gint64 now = g_get_monotonic_time();
            t->longest = std::max(t->longest, now - t->last);
            t->last = now;
            return G_SOURCE_CONTINUE;
        },
        &ticks);
    const gint64 start = g_get_monotonic_time();
    bool done = false;
    Read r;
    clipboard.readSelection([&](std::optional<std::string> selection) {
        r.seconds = (g_get_monotonic_time() - start) / 1e6;
        r.bytes = selection ? selection->size() : 0;
        done = true;
    });
    while (!done) g_main_context_iteration(nullptr, TRUE);
    // The tick after the answer closes the last gap.
    const gint64 answered = g_get_monotonic_time();
    while (ticks.last < answered) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(timer);
    r.stall = ticks.longest / 1e6;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--own") {
        gtk_init(&argc, &argv);
        return own(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 10,
                   argc > 3 && std::string(argv[3]) == "1");
    }
    const std::string mib = argc > 1 ? argv[1] : "10";
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::string oneLine = argc > 3 ? argv[3] : "0";
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    // The owner, in a process of its own; its first line says it holds the selection.
    const char* ownerArgv[] = {"/proc/self/exe", "--own", mib.c_str(), oneLine.c_str(), nullptr};
    GPid owner = 0;
    gint out = -1;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(ownerArgv), nullptr,
                                  G_SPAWN_DEFAULT, nullptr, nullptr, &owner, nullptr, &out,
                                  nullptr, nullptr)) {
        std::fprintf(stderr, "the owner did not start\n");
        return 1;
    }
    char ready[16] = {};
    if (read(out, ready, sizeof ready - 1) <= 0) {
        std::fprintf(stderr, "the owner did not take the selection\n");
        return 1;
    }
    mivora::GtkPasteboard clipboard;
    double worst = 0;
    for (int i = 0; i < rounds; ++i) {
        const Read r = readOnce(clipboard);
        worst = std::max(worst, r.stall);
        std::printf("read %zu bytes in %.3f s, longest main-loop stall %.3f s\n", r.bytes,
                    r.seconds, r.stall);
    }
    std::printf("%s MiB%s: longest stall of %d reads %.3f s (a byte limit on the read pays off "
                "above 1 s)\n",
                mib.c_str(), oneLine == "1" ? " in one line" : " of lines", rounds, worst);
    kill(owner, SIGTERM);
    g_spawn_close_pid(owner);
    return 0;
}
