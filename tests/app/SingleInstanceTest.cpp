/*
 * Checks SingleInstance, which claims a per-user name. A later launch under the same name fails
 * its claim and instead activates the copy holding it, and the name is freed when that copy is
 * destroyed. Activations arrive through the GLib main loop, so the tests run it until the count is
 * reached.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include "app/SingleInstance.h"
#include "support/TempHome.h"
#include "support/Wait.h"

namespace mivora {
namespace {

// Runs the main loop until the activations seen reach want.
int runUntil(const int& seen, int want) {
    test::runMainLoopUntil([&] { return seen >= want; });
    return seen;
}

// The pid and the test name keep names apart between tests and between concurrent runs.
std::string uniqueName() {
    return "mivora-test/" + std::to_string(::getpid()) + "/" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

TEST(SingleInstance, ALaterLaunchActivatesTheFirstAndTheNameIsFreedWithIt) {
    const std::string name = uniqueName();
    int activations = 0;
    {
        SingleInstance first(name);
        ASSERT_TRUE(first.claim([&] { ++activations; }));
        SingleInstance other(name + "/elsewhere");
        // A different name does not conflict, and an empty callback is accepted.
        EXPECT_TRUE(other.claim({}));

        for (int launch = 1; launch <= 2; ++launch) {
            SingleInstance later(name);
            EXPECT_FALSE(later.claim([] { ADD_FAILURE() << "a later launch was activated"; }));
            // Each later launch adds exactly one activation: launch 1 waits for 1 and launch 2 for
            // 2.
            EXPECT_EQ(runUntil(activations, launch), launch);
        }
    }
    SingleInstance next(name);
    EXPECT_TRUE(next.claim({}));
}

TEST(SingleInstance, TheDefaultNameFollowsTheSettingsFolder) {
    test::TempHome one;
    const std::string a = SingleInstance::defaultName();
    test::TempHome two;
    EXPECT_NE(SingleInstance::defaultName(), a);
    EXPECT_NE(a.find(std::to_string(::getuid())), std::string::npos);
}

// Another user may connect to the name, but that does not activate this copy.
TEST(SingleInstance, ConnectionsFromAnotherUserAreIgnored) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const std::string name = uniqueName();
    int activations = 0;
    SingleInstance first(name);
    ASSERT_TRUE(first.claim([&] { ++activations; }));
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setuid(65534) != 0) ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copying to offset 1 leaves the first byte zero from the value-initialised struct, which
        // selects the Linux abstract namespace. The length ends right after the name, with no
        // terminating zero.
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        ::_exit(::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The connection is handled; only a same-user launch would count.
    for (int i = 0; i < 5; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(activations, 0);
    SingleInstance later(name);
    EXPECT_FALSE(later.claim({}));
    // The listener still works after the ignored connection.
    EXPECT_EQ(runUntil(activations, 1), 1);
}

}  // namespace
}  // namespace mivora
