#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "core/storage/Paths.h"
#include "core/storage/UserDefaults.h"
#include "support/TempHome.h"

namespace mivora {
namespace {

using nlohmann::json;

TEST(UserDefaults, KeepsAbsentEmptyAndDataApartAcrossReopen) {
    test::TempHome home;
    const auto folder = Paths::configFolder();
    {
        UserDefaults d("domain", folder);
        EXPECT_FALSE(d.objectForKey("missing"));
        d.setObject("", "empty");
        d.setObject(json::array(), "list");
        d.setObject(json{{"a", 1}}, "dict");
        d.setObject(42, "n");
        d.setObject(true, "flag");
        d.setData({0x00, 0xff, 0x7f}, "raw");
        d.setObject("x", "gone");
        d.removeObjectForKey("gone");
    }
    UserDefaults d("domain", folder);
    ASSERT_TRUE(d.stringForKey("empty"));
    EXPECT_EQ(*d.stringForKey("empty"), "");
    EXPECT_FALSE(d.stringForKey("missing"));
    EXPECT_EQ(*d.objectForKey("list"), json::array());
    EXPECT_EQ(*d.objectForKey("dict"), json({{"a", 1}}));
    EXPECT_EQ(d.integerForKey("n"), 42);
    EXPECT_TRUE(d.boolForKey("flag"));
    EXPECT_EQ(*d.dataForKey("raw"), (UserDefaults::Bytes{0x00, 0xff, 0x7f}));
    EXPECT_FALSE(d.hasKey("gone"));

    // Domains are separate files; removing one leaves the others.
    UserDefaults other("other", folder);
    other.setObject(1, "k");
    d.removePersistentDomain();
    EXPECT_FALSE(d.hasKey("n"));
    EXPECT_FALSE(UserDefaults("domain", folder).hasKey("n"));
    EXPECT_TRUE(UserDefaults("other", folder).hasKey("k"));
}

// A file that was read but cannot be the store's content is set aside; the domain starts empty
// and its next write does not touch the copy set aside.
TEST(UserDefaults, BadFilesAreSetAsideAndTheDomainStartsEmpty) {
    std::string deep = R"({"a": )";
    for (int i = 0; i < 50000; ++i) deep += "{\"k\":";
    deep += "1";
    for (int i = 0; i < 50000; ++i) deep += "}";
    deep += "}";
    const std::string cases[] = {
        "{\"a\": 1,",
        "[1, 2]",
        deep,
        std::string(200 * 1024, '['),
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text.substr(0, 30));
        test::TempHome home;
        const auto folder = Paths::configFolder();
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "broken.json", std::ios::binary) << text;
        UserDefaults d("broken", folder);
        EXPECT_FALSE(d.hasKey("a"));
        std::vector<std::filesystem::path> aside;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().filename().string().starts_with("broken.json.unreadable-"))
                aside.push_back(e.path());
        ASSERT_EQ(aside.size(), 1u);
        d.setObject(2, "a");
        EXPECT_EQ(UserDefaults("broken", folder).integerForKey("a"), 2);
        std::ifstream kept(aside.front(), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), text);
    }
}

TEST(UserDefaults, ConcurrentWritersAndReadersLoseNothing) {
    test::TempHome home;
    UserDefaults d("threads", Paths::configFolder());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                d.setObject(i, "k" + std::to_string(t) + "_" + std::to_string(i));
                (void)d.dictionaryRepresentation();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(UserDefaults("threads", Paths::configFolder()).dictionaryRepresentation().size(),
              100u);
}

// A writer killed at random moments leaves the last or the next complete file, never a torn one.
TEST(UserDefaults, KilledWriterNeverLeavesATornFile) {
    test::TempHome home;
    const auto folder = Paths::configFolder();
    const std::string padding(4000, 'p');  // big enough that a write is several system calls
    for (int round = 0; round < 13; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            UserDefaults d("killed", folder);
            for (int64_t i = d.integerForKey("counter") + 1;; ++i) {
                d.setObject(padding + std::to_string(i), "padding");
                d.setObject(i, "counter");
            }
        }
        if (round == 12) {
            // The last round lets the writer finish a file however loaded the machine is.
            for (int waited = 0; waited < 2000; ++waited) {
                std::ifstream probe(folder / "killed.json");
                json seen = json::parse(probe, nullptr, false);
                if (seen.is_object() && seen.contains("counter")) break;
                usleep(10000);
            }
        } else {
            usleep(2000 + (round * 3700) % 20000);
        }
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        std::ifstream in(folder / "killed.json");
        json parsed = json::parse(in, nullptr, false);
        if (!std::filesystem::exists(folder / "killed.json")) continue;  // killed before any rename
        ASSERT_FALSE(parsed.is_discarded()) << "torn file in round " << round;
        ASSERT_TRUE(parsed.is_object());
    }
    UserDefaults d("killed", folder);
    EXPECT_GT(d.integerForKey("counter"), 0);
}

}  // namespace
}  // namespace mivora
