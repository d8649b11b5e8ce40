#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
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
        // "$$a" is the escaped "$a"; an unescaped "$a" beside it cannot be told apart.
        R"({"a": 1, "x": {"$$a": 1, "$a": 2}})",
        std::string("{\"a\": 1}\0garbage", 17),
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

// A file written before keys were escaped keeps what it held, even what looks like bytes.
TEST(UserDefaults, FilesFromBeforeTheEscapeStillLoad) {
    test::TempHome home;
    const auto folder = Paths::configFolder();
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "old.json") << R"({"raw": {"$data": [1, 2]}, "d": {"$data": ["a"]}})";
    // The file itself is the dictionary even when it looks like bytes.
    std::ofstream(folder / "top.json") << R"({"$data": [1, 2]})";

    UserDefaults old("old", folder);
    EXPECT_EQ(old.dataForKey("raw"), (UserDefaults::Bytes{1, 2}));
    EXPECT_EQ(old.objectForKey("d"), json::parse(R"({"$data": ["a"]})"));
    UserDefaults top("top", folder);
    EXPECT_EQ(top.objectForKey("$data"), json::parse("[1, 2]"));
    for (UserDefaults* d : {&old, &top}) {
        d->setObject(1, "n");
        EXPECT_EQ(UserDefaults(d->filePath().stem(), folder).dictionaryRepresentation(),
                  d->dictionaryRepresentation());
    }
}

// Every value a caller stores comes back the same after a reopen, whatever its keys look like.
TEST(UserDefaults, EveryValueRoundTripsThroughTheFile) {
    const json bytes = json::binary({1, 2, 3});
    const json cases[] = {
        json::parse(R"({"$data": [1, 2, 3]})"),
        json::parse(R"({"$data": ["a"]})"),
        json::parse(R"({"$data": "text"})"),
        json::parse(R"({"$$data": [1], "$": 0, "$$": 1, "$x": {"$data": []}})"),
        json::parse(R"([{"$data": [256]}, {"a": {"$data": [-1]}}])"),
        json{{"$data", bytes}},
        json{{"nested", {{"raw", bytes}, {"list", {bytes, json::binary({})}}}}},
        json::parse(R"({"n": -0.0, "big": 18446744073709551615, "f": 1e300})"),
        json("$data"),
        // Text that is not UTF-8 (a file name from a Latin-1 folder), alone, nested and as a key.
        json("caf\xe9.txt"),
        json{{"file", "a\xff"}, {"list", {"\xc3", "ok", "\xed\xa0\x80"}}},
        json{{std::string("k\xe9y"), "v\xe9"}, {"$bytes:6b", 1}},
        json::parse(R"({"$text": [99, 97, 102], "$bytes:ff": 1})"),
    };
    test::TempHome home;
    const auto folder = Paths::configFolder();
    for (const auto& value : cases) {
        SCOPED_TRACE(value.dump(-1, ' ', false, json::error_handler_t::replace));
        {
            UserDefaults d("round", folder);
            d.setObject(value, "$data");
            d.setObject(value, "v");
        }
        UserDefaults d("round", folder);
        EXPECT_EQ(d.objectForKey("v"), value);
        EXPECT_EQ(d.objectForKey("$data"), value);
        EXPECT_EQ(d.dataForKey("v").has_value(), value.is_binary());
    }
    // A key that is not UTF-8 reads back byte for byte; UTF-8 text stays readable in the file.
    UserDefaults d("round", folder);
    d.setObject("x", "M\xe9.txt");
    d.setObject("café", "plain");
    EXPECT_EQ(UserDefaults("round", folder).stringForKey("M\xe9.txt"), "x");
    EXPECT_EQ(UserDefaults("round", folder).stringForKey("plain"), "café");
    std::ifstream in(d.filePath());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"café\""), std::string::npos) << text;
    EXPECT_EQ(d.integerForKey("huge"), 0);
    d.setObject(1e300, "huge");
    EXPECT_EQ(d.integerForKey("huge"), 0);
}

// A file that exists but cannot be read is not the user's settings gone bad: it is neither set
// aside nor overwritten, the store works in memory and merges its changes once it can read it.
TEST(UserDefaults, AFileThatCannotBeReadIsKeptAndReadAgainBeforeTheNextWrite) {
    using Path = std::filesystem::path;
    std::vector<int> held;
    rlimit saved{};
    const struct Cause {
        const char* name;
        std::function<void(const Path&)> block, unblock;
    } causes[] = {
        {"a folder in its place",
         [](const Path& file) {
             std::filesystem::rename(file, Path(file) += ".real");
             std::filesystem::create_directory(file);
         },
         [](const Path& file) {
             std::filesystem::remove(file);
             std::filesystem::rename(Path(file) += ".real", file);
         }},
        {"no file descriptor left",
         [&](const Path&) {
             getrlimit(RLIMIT_NOFILE, &saved);
             rlimit low = saved;
             low.rlim_cur = 64;
             setrlimit(RLIMIT_NOFILE, &low);
             for (int fd; (fd = dup(0)) >= 0;) held.push_back(fd);
         },
         [&](const Path&) {
             for (int fd : held) close(fd);
             held.clear();
             setrlimit(RLIMIT_NOFILE, &saved);
         }},
    };
    for (const auto& cause : causes) {
        SCOPED_TRACE(cause.name);
        test::TempHome home;
        const auto folder = Paths::configFolder();
        const auto file = folder / "kept.json";
        std::filesystem::create_directories(folder);
        const std::string original = R"({"a": 1, "c": 3})";
        std::ofstream(file, std::ios::binary) << original;

        cause.block(file);
        UserDefaults d("kept", folder);
        EXPECT_FALSE(d.hasKey("a"));
        d.setObject(2, "b");
        EXPECT_EQ(d.integerForKey("b"), 2);
        cause.unblock(file);

        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), original);
        for (const auto& e : std::filesystem::directory_iterator(folder))
            EXPECT_EQ(e.path().filename(), "kept.json");

        d.setObject(4, "c");
        UserDefaults reopened("kept", folder);
        EXPECT_EQ(reopened.integerForKey("a"), 1);
        EXPECT_EQ(reopened.integerForKey("b"), 2);
        EXPECT_EQ(reopened.integerForKey("c"), 4);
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
