/*
 * Tests the WAV session recorder and the sandbox file helper it writes through, on a temporary
 * home directory. Each fixture test builds a recorder on the shared file manager, with a clock
 * lambda that returns the settable stamp and a callback that collects meter levels, so both the
 * file name and the reported levels can be checked. A session runs beginRecord, any number of
 * writePcmData calls, then endRecord. The file is then read back and its 44-byte header checked
 * field by field against the PCM byte count.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/TempHome.h"
#include "voice/HXAudioObjectManager.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty vector, which
// then fails the header size assertion.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
// Little-endian 32-bit read, matching the byte order of the WAV header fields; the top byte is
// widened before the shift by 24 so it cannot overflow a signed int.
uint32_t u32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t u16(const Bytes& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
// Encodes signed 16-bit samples as little-endian PCM, low byte first, repeating the whole list
// repeat times; {1000, -1000} with repeat 320 gives 640 samples, 1280 bytes.
Bytes samples(std::initializer_list<int16_t> values, size_t repeat = 1) {
    Bytes out;
    for (size_t r = 0; r < repeat; ++r)
        for (int16_t v : values) {
            out.push_back(static_cast<uint8_t>(v));
            out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
        }
    return out;
}

// Checks the canonical header for 16 kHz mono 16-bit PCM: RIFF size is PCM bytes plus 36, a
// 16-byte fmt chunk with format 1 and one channel, byte rate 32000 (16000 samples × 2 bytes),
// block align 2, 16 bits, and a data size equal to the PCM byte count. The size check is an ASSERT
// so the later reads never go past the end.
void expectCanonicalHeader(const Bytes& file, uint32_t pcmBytes) {
    ASSERT_EQ(file.size(), 44u + pcmBytes);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    EXPECT_EQ(u32(file, 4), pcmBytes + 36);
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32(file, 16), 16u);
    EXPECT_EQ(u16(file, 20), 1);
    EXPECT_EQ(u16(file, 22), 1);
    EXPECT_EQ(u32(file, 24), 16000u);
    EXPECT_EQ(u32(file, 28), 32000u);
    EXPECT_EQ(u16(file, 32), 2);
    EXPECT_EQ(u16(file, 34), 16);
    EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
    EXPECT_EQ(u32(file, 40), pcmBytes);
}

// The clock lambda reads stamp on every call, so a test can change it between sessions; each level
// the recorder reports is appended to levels.
struct RecorderFixture : ::testing::Test {
    test::TempHome home;
    std::string stamp = "2026-12-14 23:01:05";
    std::vector<int> levels;
    HXAudioObjectManager recorder{HXSanboxFileManager::sharedManager(), [this] { return stamp; },
                                  [this](int level) { levels.push_back(level); }};
    // Folder under the temporary home's documents where the recorder puts its files.
    fs::path audio() const { return home.documents() / "Audio"; }
};

TEST_F(RecorderFixture, ASecondOfPcmMakesACanonicalWavNamedByItsStartTime) {
    recorder.beginRecord();
    EXPECT_EQ(recorder.fileName(), "2026-12-14 23:01:05.wav");
    EXPECT_EQ(recorder.filePath(), (audio() / recorder.fileName()).string());
    // 25 buffers of 1280 bytes make 32000 bytes, exactly one second at 32000 bytes per second;
    // buffer i is filled with i, so the byte at offset 44 + 3 × 1280 belongs to buffer 3.
    for (int i = 0; i < 25; ++i) recorder.writePcmData(Bytes(1280, static_cast<uint8_t>(i)));
    recorder.endRecord();
    const Bytes file = readFile(recorder.filePath());
    expectCanonicalHeader(file, 32000);
    EXPECT_EQ(file[44 + 1280 * 3], 3);
    // Duration is reported as whole seconds in a string, here 32000 / 32000 = 1.
    EXPECT_EQ(recorder.getAudioDurationWithFilePath(recorder.filePath()), "1");
}

TEST_F(RecorderFixture, NothingWrittenAfterTheEndAndASecondEndChangesNothing) {
    recorder.beginRecord();
    recorder.writePcmData(Bytes(640, 1));
    recorder.endRecord();
    EXPECT_FALSE(recorder.fileOpen());
    recorder.writePcmData(Bytes(1280, 2));  // a late buffer of the finished session
    recorder.endRecord();
    // Only the 640 bytes written before the first end are counted; the late buffer and the second
    // end leave the file as it was.
    expectCanonicalHeader(readFile(recorder.filePath()), 640);
}

TEST_F(RecorderFixture, ASessionWithoutPcmIsTheHeaderAlone) {
    recorder.beginRecord();
    recorder.endRecord();
    expectCanonicalHeader(readFile(recorder.filePath()), 0);
    EXPECT_EQ(recorder.getAudioDurationWithFilePath(recorder.filePath()), "0");
}

TEST_F(RecorderFixture, TwoSessionsInOneSecondKeepBothFiles) {
    recorder.beginRecord();
    recorder.writePcmData(Bytes(2, 1));
    recorder.endRecord();
    const std::string first = recorder.filePath();
    recorder.beginRecord();
    recorder.writePcmData(Bytes(4, 2));
    recorder.endRecord();
    // Same stamp as the first session, so the second file takes a -2 suffix instead of replacing
    // the first.
    EXPECT_EQ(recorder.fileName(), "2026-12-14 23:01:05-2.wav");
    expectCanonicalHeader(readFile(first), 2);
    expectCanonicalHeader(readFile(recorder.filePath()), 4);

    // A session begun over an unfinished one finishes the old file first.
    stamp = "2026-12-14 23:01:06";
    recorder.beginRecord();
    recorder.writePcmData(Bytes(6, 3));
    const std::string unfinished = recorder.filePath();
    // Beginning again while the first file of the new stamp is still open writes that file's
    // header with the 6 bytes it has so far.
    recorder.beginRecord();
    expectCanonicalHeader(readFile(unfinished), 6);
    recorder.endRecord();
    // The interrupted session took the plain name for the new stamp, so the session begun over it
    // gets -2.
    EXPECT_EQ(recorder.fileName(), "2026-12-14 23:01:06-2.wav");
}

TEST_F(RecorderFixture, AFileThatCannotBeMadeLeavesTheSessionUnrecorded) {
    fs::create_directories(home.documents());
    // A regular file at the Audio path keeps the folder, and with it the WAV file, from being
    // created.
    std::ofstream(audio().string()) << "a file where the folder should be";
    recorder.beginRecord();
    EXPECT_FALSE(recorder.fileOpen());
    recorder.writePcmData(Bytes(1280, 1));
    recorder.endRecord();  // logs that the file does not exist
    // The path is still set from the stamp, but nothing is ever written there.
    EXPECT_FALSE(fs::exists(recorder.filePath()));

    // Before any session there is nothing to finish either.
    HXAudioObjectManager fresh(
        HXSanboxFileManager::sharedManager(), [] { return "x"; }, nullptr);
    fresh.endRecord();
    // With no session ever begun, the path stays empty and endRecord has nothing to close.
    EXPECT_TRUE(fresh.filePath().empty());
}

TEST_F(RecorderFixture, LevelsOfBuffers) {
    struct Case {
        const char* what;
        Bytes pcm;
        int level;
    } cases[] = {
        {"silence", Bytes(1280, 0), 0},
        {"nothing", Bytes(), 0},
        {"rms 1000", samples({1000, -1000}, 320), 56},
        {"rms 10000", samples({10000, -10000}, 320), 76},
        {"full-scale square", samples({32767, -32767}, 320), 87},
        {"odd trailing byte counts in the length", Bytes{0xE8, 0x03, 0x00}, 55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // levelOfPcm is static and reports to no callback. Going from RMS 1000 to RMS 10000 raises
        // the level by 20, and full scale gives 87. In the last case the lone sample 1000 would
        // give 56, but the third, odd byte still counts in the length, so the result is 55.
        EXPECT_EQ(HXAudioObjectManager::levelOfPcm(c.pcm), c.level);
    }
    // isQuite computes the same level and passes it to the fixture's callback; an absent buffer
    // returns 0 without a callback, so levels holds only the 56.
    EXPECT_EQ(recorder.isQuite(samples({1000}, 640)), 56);
    EXPECT_EQ(recorder.isQuite(std::nullopt), 0);
    EXPECT_EQ(levels, (std::vector<int>{56}));
}

// The disk fills up (here: a file-size limit) in the middle of a buffer: the part that fitted
// is cut off again and recording stops, so the header's data size is the file's.
TEST_F(RecorderFixture, AWriteThatFailsPartWayLeavesAFileWhoseHeaderFits) {
    recorder.beginRecord();
    const Bytes first = samples({100, -100}, 250);  // 1000 bytes
    recorder.writePcmData(first);
    // The limit is saved so it can be restored; with SIGXFSZ ignored, going past the limit makes
    // the write fail instead of ending the process.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    // 1121 bytes: the 44-byte header, the first 1000 PCM bytes and 77 bytes of the next buffer.
    limit.rlim_cur = 44 + 1000 + 77;  // room for 77 bytes of the next buffer
    setrlimit(RLIMIT_FSIZE, &limit);
    recorder.writePcmData(samples({7, 7}, 125));  // 500 bytes: only part of it fits
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    recorder.writePcmData(samples({9, 9}, 10));  // recording has stopped
    EXPECT_FALSE(recorder.fileOpen());
    recorder.endRecord();

    const Bytes file = readFile(recorder.filePath());
    // The 77 bytes that fitted have been cut off again, leaving the header plus exactly the first
    // buffer; 1000 bytes is under a second, so the duration is 0.
    expectCanonicalHeader(file, 1000);
    EXPECT_EQ(Bytes(file.begin() + 44, file.end()), first);
    EXPECT_EQ(recorder.getAudioDurationWithFilePath(recorder.filePath()), "0");
}

// The append flag chooses between truncating and appending. An absent path, or a path in a missing
// directory, yields no handle. Files are created with mode 0644.
TEST(HXSanboxFileManager, WriteHandlesReplaceOrAppend) {
    test::TempHome home;
    auto& files = HXSanboxFileManager::sharedManager();
    const std::string path = files.getAFilePathBasedOnAFileName("h.pcm");
    EXPECT_EQ(files.createFileHandleWithPath(std::nullopt, false), nullptr);
    files.createFileHandleWithPath(path, false)->writeData("abc", 3);
    files.createFileHandleWithPath(path, true)->writeData("de", 2);
    EXPECT_EQ(readFile(path), (Bytes{'a', 'b', 'c', 'd', 'e'}));
    files.createFileHandleWithPath(path, false)->writeData("x", 1);
    EXPECT_EQ(readFile(path), (Bytes{'x'}));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    EXPECT_EQ(files.createFileHandleWithPath(home.root() / "no" / "such" / "dir", false), nullptr);
}

TEST(HXSanboxFileManager, ClearingTheCacheLeavesTheUsersOwnFiles) {
    test::TempHome home;
    auto& files = HXSanboxFileManager::sharedManager();
    const fs::path docs = home.documents();
    fs::create_directories(docs / "Audio");
    fs::create_directories(docs / "Log" / "old");
    fs::create_directories(docs / "Thesis");
    std::ofstream(docs / "Audio" / "a.wav") << std::string(1024 * 1024, 'a');
    std::ofstream(docs / "Log" / "old" / "l.log") << "log";
    std::ofstream(docs / "Thesis" / "chapter1.odt") << "mine";
    std::ofstream(docs / "notes.txt") << "mine too";
    // A link named like our folder must not lead the removal elsewhere.
    fs::create_directories(home.root() / "Elsewhere");
    std::ofstream(home.root() / "Elsewhere" / "keep") << "keep";
    // Download in documents is a link to a directory outside it; clearing must empty the
    // application's folders without following this link.
    fs::create_directory_symlink(home.root() / "Elsewhere", docs / "Download");

    auto names = files.getAllFileNamesInDocument();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Audio", "Download", "Log", "Thesis", "notes.txt"}));
    // The 1 MiB wav sets the size; the few bytes in the other files do not change it at two
    // decimals.
    EXPECT_EQ(files.getCacheSizeInDocument(), "1.00 M");

    // Audio and Log are emptied but kept, while Thesis, notes.txt and the file behind the link
    // survive.
    EXPECT_TRUE(files.clearCacheInDocument());
    EXPECT_TRUE(fs::is_empty(docs / "Audio"));
    EXPECT_TRUE(fs::is_empty(docs / "Log"));
    EXPECT_TRUE(fs::exists(docs / "Thesis" / "chapter1.odt"));
    EXPECT_TRUE(fs::exists(docs / "notes.txt"));
    EXPECT_TRUE(fs::exists(home.root() / "Elsewhere" / "keep"));

    EXPECT_TRUE(files.deleteFileWithFilePath((docs / "notes.txt").string()));
    // Deleting a file that is already gone reports false.
    EXPECT_FALSE(files.deleteFileWithFilePath((docs / "notes.txt").string()));
    EXPECT_EQ(files.getSanboxDocumentPath(), docs.string());
}

}  // namespace
}  // namespace mivora
