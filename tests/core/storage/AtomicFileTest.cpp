/*
 * Tests AtomicFile::write. It writes a temporary file in the target's folder, flushes it and
 * renames it over the target, and returns nullopt on success or a message describing the problem.
 * Options sets the mode for new files and a beforeRename hook that receives the temporary path
 * once the data is flushed; the tests use that hook to inject failures. In every case the target
 * holds either its old content or the complete new content, and no temporary is left behind.
 * Concurrent writers and readers must never meet a partial file.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "core/storage/AtomicFile.h"
#include "support/TempHome.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a missing file reads as empty.
std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Listing the folder lets tests show that no temporary file was left behind.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    return names;
}

mode_t modeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type.
    return st.st_mode & 07777;
}

TEST(AtomicFile, WritesNewFilesAndReplacesOldOnesWhole) {
    test::TempHome home;
    const fs::path file = home.root() / "settings.json";
    // The length is given explicitly because the text holds a NUL byte, which would otherwise end
    // the string early.
    const std::string binary("a\0b\xff\n", 5);

    // A new file gets the mode set in Options, here 0600.
    EXPECT_EQ(AtomicFile::write(file, binary, {.mode = 0600, .beforeRename = {}}), std::nullopt);
    EXPECT_EQ(contentOf(file), binary);
    EXPECT_EQ(modeOf(file), 0600u);

    // A replaced file keeps the permissions its owner gave it.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    // Default options are used, yet the 0640 set by chmod survives the replacement.
    EXPECT_EQ(AtomicFile::write(file, std::string(100000, 'x')), std::nullopt);
    EXPECT_EQ(contentOf(file), std::string(100000, 'x'));
    EXPECT_EQ(modeOf(file), 0640u);

    const std::vector<uint8_t> bytes{1, 2, 3};
    EXPECT_EQ(AtomicFile::write(file, bytes), std::nullopt);
    EXPECT_EQ(contentOf(file), "\x01\x02\x03");
    // Empty content still leaves a file, of size 0.
    EXPECT_EQ(AtomicFile::write(file, std::string()), std::nullopt);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 0u);

    // Only the target remains, so each temporary from these writes was renamed away.
    EXPECT_EQ(namesIn(home.root()), std::vector<std::string>{"settings.json"});
}

// Whatever fails between the flushed write and the rename, the old file stays whole and no
// temporary file is left beside it.
TEST(AtomicFile, AFailureBeforeTheRenameLeavesTheOldFileWhole) {
    test::TempHome home;
    const fs::path file = home.root() / "image.png";
    const std::string old = "old content that must survive";
    const std::string fresh(50000, 'n');

    struct Case {
        const char* what;
        // inject runs inside beforeRename. A message it returns must appear in the write's
        // problem, while nullopt lets the rename go ahead.
        std::function<std::optional<std::string>(const fs::path&)> inject;
        const char* reasonHas;
    } cases[] = {
        {"the step itself reports a failure",
         [](const fs::path&) { return std::optional<std::string>("injected failure"); },
         "injected failure"},
        {"the temporary file vanishes, so the rename fails",
         [](const fs::path& temporary) {
             // Deleting the temporary leaves nothing to rename.
             fs::remove(temporary);
             return std::optional<std::string>();
         },
         "cannot replace"},
        {"a folder takes the target's place, so the rename fails",
         [&](const fs::path&) {
             // The old file moves aside and a non-empty folder takes its name, so renaming a file
             // onto it fails.
             fs::rename(file, home.root() / "aside");
             fs::create_directories(file / "inside");
             return std::optional<std::string>();
         },
         "cannot replace"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round starts from a clean folder because the third case leaves a folder and an
        // aside file behind.
        fs::remove_all(file);
        fs::remove_all(home.root() / "aside");
        put(file, old);
        bool checked = false;
        AtomicFile::Options options;
        options.beforeRename = [&](const fs::path& temporary) {
            // The new data is complete and flushed before anything is renamed.
            EXPECT_EQ(temporary.parent_path(), file.parent_path());
            EXPECT_EQ(contentOf(temporary), fresh);
            EXPECT_EQ(contentOf(file), old);
            checked = true;
            return c.inject(temporary);
        };
        const auto problem = AtomicFile::write(file, fresh, options);
        ASSERT_TRUE(problem.has_value());
        EXPECT_NE(problem->find(c.reasonHas), std::string::npos) << *problem;
        EXPECT_TRUE(checked);
        // In the folder case the old content is found under aside and the folder is untouched.
        if (fs::exists(home.root() / "aside")) {
            EXPECT_EQ(contentOf(home.root() / "aside"), old);
            EXPECT_TRUE(fs::exists(file / "inside"));
        } else {
            EXPECT_EQ(contentOf(file), old);
        }
        // The check expects temporaries to carry .tmp in their names.
        for (const auto& name : namesIn(home.root()))
            EXPECT_EQ(name.find(".tmp"), std::string::npos);
    }
}

// Tests run as root, which ignores folder permissions: the failures here are ones root meets too.
TEST(AtomicFile, ReportsTargetsThatCannotBeWritten) {
    test::TempHome home;
    put(home.root() / "plain", "a regular file");
    fs::create_directories(home.root() / "folder" / "kept");

    struct Case {
        const char* what;
        fs::path target;
    } cases[] = {
        {"the parent path is a regular file", home.root() / "plain" / "a.json"},
        {"the parent folder is missing", home.root() / "missing" / "a.json"},
        {"the target is a folder", home.root() / "folder"},
        {"no file name", home.root() / ""},
        {"an empty path", fs::path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto problem = AtomicFile::write(c.target, std::string("data"));
        ASSERT_TRUE(problem.has_value());
        // Each bad target must give a non-empty reason, not a silent success.
        EXPECT_FALSE(problem->empty());
    }
    // Afterwards plain and folder are unchanged, missing was never created, and only those two
    // entries remain.
    EXPECT_EQ(contentOf(home.root() / "plain"), "a regular file");
    EXPECT_TRUE(fs::is_directory(home.root() / "folder" / "kept"));
    EXPECT_FALSE(fs::exists(home.root() / "missing"));
    EXPECT_EQ(namesIn(home.root()).size(), 2u);
}

// A disk that fills up during the write: the process's file size limit stands in for it.
TEST(AtomicFile, AWriteThatRunsOutOfSpaceLeavesTheOldFileWhole) {
    test::TempHome home;
    const fs::path file = home.root() / "big.bin";
    put(file, "old");

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, crossing the size limit makes the write report an error instead of
    // ending the process.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // A 4096-byte soft limit is below the 10000 bytes written, so the temporary runs out partway
    // through.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto problem = AtomicFile::write(file, std::string(10000, 'z'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    ASSERT_TRUE(problem.has_value());
    // The problem is expected to name the failed write.
    EXPECT_NE(problem->find("cannot write"), std::string::npos) << *problem;
    EXPECT_EQ(contentOf(file), "old");
    EXPECT_EQ(namesIn(home.root()), std::vector<std::string>{"big.bin"});
}

// Writers on other threads never share a temporary file, and a reader never sees a mix.
TEST(AtomicFile, ReadersSeeOneWholeVersionWhileWritersRace) {
    test::TempHome home;
    const fs::path file = home.root() / "shared";
    // Each write is 16 KiB, so a reader landing mid-write would see a short or mixed file.
    const size_t size = 16384;
    put(file, std::string(size, 'a'));
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    // Four writers each write one letter 15 times. A shared temporary would show up as a failure
    // or as mixed letters.
    for (char letter : {'b', 'c', 'd', 'e'})
        writers.emplace_back([&, letter] {
            for (int i = 0; i < 15; ++i)
                if (AtomicFile::write(file, std::string(size, letter))) ++failures;
        });
    int reads = 0;
    std::thread reader([&] {
        while (!done) {
            const std::string seen = contentOf(file);
            ASSERT_EQ(seen.size(), size);
            // A read must be full size and made of one repeated letter, meaning it saw exactly one
            // version.
            ASSERT_EQ(seen, std::string(size, seen[0]));
            ++reads;
        }
    });
    for (auto& w : writers) w.join();
    // done is set only after every writer has joined, so the reader keeps checking through the
    // whole race.
    done = true;
    reader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_GT(reads, 0);
    // Only the shared file remains, so no writer left its temporary behind.
    EXPECT_EQ(namesIn(home.root()), std::vector<std::string>{"shared"});
}

}  // namespace
}  // namespace mivora
