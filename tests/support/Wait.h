#pragma once

#include <chrono>
#include <functional>

namespace mivora::test {

// How long a test waits for work it started (a thread, a peer, the display server, a page)
// before it gives up. A machine under heavy load runs many times slower than an idle one; a
// passing run never waits this long, as each wait ends when its work does. A wait that checks
// that something does NOT happen keeps a short span of its own.
inline constexpr std::chrono::seconds kWorkLimit{60};

// Calls turn() until done() holds or the limit passes; answers done(). turn() answers whether
// it did anything: when it did not, the wait sleeps a moment instead of spinning.
bool waitUntil(const std::function<bool()>& done, const std::function<bool()>& turn,
               std::chrono::milliseconds limit = kWorkLimit);

// Turns the default main context until done() holds or the time (real seconds) runs out; answers
// done().
bool runMainLoopUntil(const std::function<bool()>& done, double seconds = kWorkLimit.count());
// Turns it for the given real time.
void runMainLoopFor(double seconds);

}  // namespace mivora::test
