/*
 * Polling waits that alternate a done() check with a turn() of work, sleeping briefly when a turn
 * does nothing. The GLib default main context is the usual source of turns.
 */
#include "support/Wait.h"

#include <glib.h>

#include <thread>

namespace mivora::test {

bool waitUntil(const std::function<bool()>& done, const std::function<bool()>& turn,
               std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // done() is checked once more at the deadline, so work finished during the last turn still
        // counts as success.
        if (std::chrono::steady_clock::now() >= end) return done();
        if (!turn()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool runMainLoopUntil(const std::function<bool()>& done, double seconds) {
    // Non-blocking turns with a short sleep keep the time-out honest even when nothing is due.
    return waitUntil(
        done, [] { return g_main_context_iteration(nullptr, FALSE) != FALSE; },
        std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000)));
}

// Drains every pending event, then sleeps 1 ms while time remains. The do-while drains at least
// once, so runMainLoopFor(0) still dispatches whatever is already due.
void runMainLoopFor(double seconds) {
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
    do {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (g_get_monotonic_time() < end) g_usleep(1000);
    } while (g_get_monotonic_time() < end);
}

}  // namespace mivora::test
