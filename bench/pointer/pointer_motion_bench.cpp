// Processor time of this process while the pointer merely moves, with the selection-translate
// drag monitor installed (left presses and left drags, mask 66) and with a monitor of presses
// only: a driver process plays 5,000 pointer moves through XTest, about 700 a second as a mouse
// does, over the desktop outside this process's windows. Each round measures both monitors,
// in turns; the medians of the rounds and their ratio are printed. Run it on an X server of its
// own (bench/pointer_motion.sh starts Xvfb). Exits with 2 when the ratio exceeds the goal.
//   pointer_motion_bench [moves] [rounds]
#include <gtk/gtk.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/NotificationCenter.h"
#include "core/ui/PZEventMonitor.h"
#include "platform/Dispatch.h"
#include "platform/InputMonitor.h"
#include "platform/linux/XDisplayConnection.h"
#include "translate/button/SelectionTranslateMonitor.h"

// Xlib's macros clash with the C++ headers above: it comes last.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kMovesPerSecond = 700;
constexpr double kGoal = 2;  // the drag monitor may cost at most this many times as much

// The driver: its own X connection, moves back and forth across the middle of the screen.
int drive(int moves) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    const auto step = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / kMovesPerSecond));
    auto next = Clock::now();
    for (int i = 0; i < moves; ++i) {
        const int x = width / 4 + (i * 7) % (width / 2);
        const int y = height / 4 + (i * 3) % (height / 2);
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XFlush(display);
        next += step;
        std::this_thread::sleep_until(next);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Figure {
    double cpu = 0;   // seconds of this process
    double wall = 0;  // seconds
};

// The driver's moves with the main loop running; what this process spent meanwhile.
Figure measure(const std::string& self, int moves) {
    const double cpu0 = cpuSeconds();
    const auto wall0 = Clock::now();
    const std::string count = std::to_string(moves);
    const pid_t pid = fork();
    if (pid == 0) {
        execl(self.c_str(), self.c_str(), "--drive", count.c_str(), nullptr);
        _exit(127);
    }
    struct Exit {
        bool done = false;
        int status = 0;
    } exit;
    g_child_watch_add(
        pid,
        [](GPid, gint status, gpointer data) {
            *static_cast<Exit*>(data) = {true, status};
        },
        &exit);
    while (!exit.done) g_main_context_iteration(nullptr, TRUE);
    const int status = exit.status;
    // Every event the moves made is on our connection once a round trip has come back.
    XSync(mivora::x11::connection(), False);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    Figure f;
    f.cpu = cpuSeconds() - cpu0;
    f.wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the driver failed\n");
        std::exit(1);
    }
    return f;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--drive") return drive(std::atoi(argv[2]));
    const int moves = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    if (!gtk_init_check(&argc, &argv) || !mivora::x11::connection()) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    const std::string self = "/proc/self/exe";
    auto& input = mivora::InputMonitor::shared();
    mivora::NotificationCenter center;
    std::vector<double> drag, presses;
    for (int round = 0; round < rounds; ++round) {
        {
            // The application's own drag monitor, switched on; its offer never comes (no drag).
            mivora::SelectionTranslateMonitor monitor{{input, mivora::Dispatch::shared(), center,
                                                       [] { return true; }, [] {}, [] {}}};
            monitor.beginGlobalEventMonitor();
            drag.push_back(measure(self, moves).cpu);
        }
        {
            using In = mivora::InputMonitor;
            auto monitor = mivora::PZEventMonitor::globalMonitorWithEvent(
                In::kLeftMouseDownMask | In::kRightMouseDownMask, [](const mivora::PZEvent&) {},
                input);
            monitor->start();
            presses.push_back(measure(self, moves).cpu);
        }
        std::printf("round %d: drag monitor %.3f s, presses-only monitor %.3f s\n", round + 1,
                    drag.back(), presses.back());
    }
    const double d = median(drag), p = median(presses);
    const double seconds = moves / kMovesPerSecond;
    std::printf("%d moves at %.0f a second, median of %d rounds:\n", moves, kMovesPerSecond,
                rounds);
    std::printf("  drag monitor (mask 66)   %.3f s CPU, %.1f %% of a core, %.1f us a move\n", d,
                100 * d / seconds, 1e6 * d / moves);
    std::printf("  presses-only monitor     %.3f s CPU, %.1f %% of a core, %.1f us a move\n", p,
                100 * p / seconds, 1e6 * p / moves);
    const double ratio = p > 0 ? d / p : 0.0;
    std::printf("  ratio                    %.2f (goal: at most %.0f)\n", ratio, kGoal);
    return ratio <= kGoal ? 0 : 2;
}
