/*
 * Writes crash reports into the crash folder. Each report is built in a hidden temporary file,
 * then linked or renamed to its final "<kind> <date time>.log" name. saveCrashLog does this for
 * text already in hand, using ordinary library calls. Report does the same from inside a crash
 * with fixed-size buffers and raw descriptors, reading the folder and UTC offset that
 * prepareForCrash stored beforehand. A Report that is never committed deletes its temporary file
 * when destroyed.
 */
#include "core/crash/PZCrashFileTool.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <system_error>

#include "core/storage/Paths.h"

namespace fs = std::filesystem;

namespace mivora {

namespace {

// Filled by prepareForCrash(), read by crashing threads; plain data so reading needs no lock.
char gFolder[4096];
// While false, Report opens no file, so its appends and commit do nothing.
bool gPrepared = false;
// Seconds east of UTC, stored in advance because localtime_r is not async-signal-safe.
long gUtcOffset = 0;

// A null text counts as empty.
std::size_t textLength(const char* text) noexcept {
    std::size_t n = 0;
    if (text) {
        while (text[n] != '\0') ++n;
    }
    return n;
}

// Appends text to a zero-terminated buffer; false when it does not fit.
bool appendText(char* buffer, std::size_t capacity, std::size_t& length,
                const char* text) noexcept {
    const std::size_t add = textLength(text);
    // The +1 keeps room for the terminator, and on failure the buffer is left untouched. For
    // example, capacity 10, length 4 and a five-character text need 10 bytes, which still fits.
    if (length + add + 1 > capacity) return false;
    for (std::size_t i = 0; i < add; ++i) buffer[length + i] = text[i];
    length += add;
    buffer[length] = '\0';
    return true;
}

// Decimal text of a value into out (at least 21 bytes), zero-terminated.
void decimal(long long value, char* out) noexcept {
    char digits[24];
    int n = 0;
    // Negating in unsigned arithmetic also works for the most negative value: -2^63 becomes 2^63.
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    // do-while so that zero still yields "0".
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    int at = 0;
    if (value < 0) out[at++] = '-';
    while (n > 0) out[at++] = digits[--n];
    out[at] = '\0';
}

void twoDigits(int value, char* out) noexcept {
    out[0] = static_cast<char>('0' + value / 10 % 10);
    out[1] = static_cast<char>('0' + value % 10);
}

void writeAll(int fd, const char* data, std::size_t length) noexcept {
    while (length > 0) {
        // Short writes continue from where they stopped and EINTR retries. Any other error gives
        // up silently.
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

// Moves the finished temporary file to "<stem>.log", or to "<stem> (2).log" and so on when that
// name is taken: two threads crashing within one second each keep their report. Hard links fail
// instead of replacing an existing name. Async-signal-safe.
void publish(const char* temp, const char* stem) noexcept {
    // The 16 spare bytes hold " (99)" and ".log".
    char name[PZCrashFileTool::Report::kPathCapacity + 16];
    for (int n = 1; n < 100; ++n) {
        std::size_t length = 0;
        char number[24];
        decimal(n, number);
        const bool fits = appendText(name, sizeof(name), length, stem) &&
                          (n == 1 || (appendText(name, sizeof(name), length, " (") &&
                                      appendText(name, sizeof(name), length, number) &&
                                      appendText(name, sizeof(name), length, ")"))) &&
                          appendText(name, sizeof(name), length, ".log");
        // A name too long for the buffer ends the attempts, and the temporary file is deleted.
        if (!fits) break;
        // On success the temporary name is unlinked below, so only the published name remains.
        if (::link(temp, name) == 0) break;
        // EEXIST moves on to the next number. Any other error falls back to rename, which
        // overwrites.
        if (errno != EEXIST) {
            // A file system without hard links: a plain rename, the old behaviour.
            if (::rename(temp, name) == 0) return;
            break;
        }
    }
    ::unlink(temp);
}

// Thread id as decimal text, to keep the temporary files of simultaneous reports apart.
std::string threadTag() {
    char tid[24];
    decimal(static_cast<long long>(::syscall(SYS_gettid)), tid);
    return tid;
}

}  // namespace

// Writes "YYYY-MM-DD HH:MM:SS" without library calls. For example, unixSeconds 0 with utcOffset
// 3600 gives "1970-01-01 01:00:00".
void PZCrashFileTool::formatTime(long long unixSeconds, long utcOffset, char out[20]) noexcept {
    const long long local = unixSeconds + utcOffset;
    long long days = local / 86400;
    long long secondsOfDay = local % 86400;
    // Floors toward the earlier day: local -1 becomes day -1 at second 86399.
    if (secondsOfDay < 0) {
        secondsOfDay += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
    const long long z = days + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long dayOfEra = z - era * 146097;
    const long long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const int month =
        static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    // In this March-based count, January and February belong to the following calendar year.
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    // Keeps the year within four digits.
    const int y = static_cast<int>(year < 0 ? 0 : year % 10000);
    twoDigits(y / 100, out);
    twoDigits(y % 100, out + 2);
    out[4] = '-';
    twoDigits(month, out + 5);
    out[7] = '-';
    twoDigits(day, out + 8);
    out[10] = ' ';
    twoDigits(static_cast<int>(secondsOfDay / 3600), out + 11);
    out[13] = ':';
    twoDigits(static_cast<int>(secondsOfDay / 60 % 60), out + 14);
    out[16] = ':';
    twoDigits(static_cast<int>(secondsOfDay % 60), out + 17);
    out[19] = '\0';
}

fs::path PZCrashFileTool::crashDirectory() {
    const fs::path folder = Paths::crashFolder();
    Paths::ensureFolder(folder);
    return folder;
}

void PZCrashFileTool::saveCrashLog(const std::optional<std::string>& text,
                                   const std::optional<std::string>& fileName) {
    // Missing or empty text writes nothing.
    if (!text || text->empty()) return;
    // The same clock as the crash handlers: time() runs on a coarser one and can lag a second.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    char time[20];
    // tm_gmtoff includes daylight saving for this moment.
    formatTime(now.tv_sec, local.tm_gmtoff, time);

    const fs::path folder = crashDirectory();
    std::error_code ec;
    // Folder creation may have failed; there is nowhere to write.
    if (!fs::is_directory(folder, ec)) return;
    const std::string name =
        (fileName && !fileName->empty() ? *fileName : std::string("Crash")) + " " + time;
    const fs::path stem = folder / name;
    // The leading dot hides the unfinished file, and process and thread ids keep simultaneous
    // writers apart.
    const fs::path temp =
        folder / ("." + name + ".log.tmp-" + std::to_string(::getpid()) + "-" + threadTag());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(text->data(), static_cast<std::streamsize>(text->size()));
        out.close();
        // Checking after close catches a failed open, write or flush; the partial file is removed.
        if (!out) {
            fs::remove(temp, ec);
            return;
        }
    }
    // publish leaves no temporary file behind, whether or not it succeeds.
    publish(temp.c_str(), stem.c_str());
}

void PZCrashFileTool::prepareForCrash() {
    // Cleared first, so a failed re-preparation disables reports instead of keeping an old folder.
    gPrepared = false;
    const std::string folder = crashDirectory().string();
    std::error_code ec;
    // The folder is stored only if it exists and fits with its terminator.
    if (folder.size() + 1 <= sizeof(gFolder) && fs::is_directory(folder, ec)) {
        folder.copy(gFolder, folder.size());
        gFolder[folder.size()] = '\0';
        gPrepared = true;
    }
    // The offset is taken once here, so a later daylight-saving change does not reach reports.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    gUtcOffset = local.tm_gmtoff;
    // The first stack walk loads the unwinder, which allocates; do it now rather than mid-crash.
    void* frame[1];
    ::backtrace(frame, 1);
}

// Empty paths let the destructor and commit see that nothing was opened.
PZCrashFileTool::Report::Report(const char* kind) noexcept {
    tempPath_[0] = '\0';
    finalPath_[0] = '\0';
    if (!gPrepared) return;

    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char time[20];
    formatTime(now.tv_sec, gUtcOffset, time);
    char tid[24];
    decimal(static_cast<long long>(::syscall(SYS_gettid)), tid);

    const char* name = kind && kind[0] != '\0' ? kind : "Crash";
    std::size_t finalLength = 0;
    std::size_t tempLength = 0;
    // The folder and "/" are copied into tempPath_ before the name is added. This gives
    // "<folder>/.<kind> <time>.log.tmp-<tid>" as the temporary path and "<folder>/<kind> <time>"
    // as the final one; publish adds ".log" to the final name.
    const bool fits = appendText(finalPath_, kPathCapacity, finalLength, gFolder) &&
                      appendText(finalPath_, kPathCapacity, finalLength, "/") &&
                      appendText(tempPath_, kPathCapacity, tempLength, finalPath_) &&
                      appendText(tempPath_, kPathCapacity, tempLength, ".") &&
                      appendText(finalPath_, kPathCapacity, finalLength, name) &&
                      appendText(finalPath_, kPathCapacity, finalLength, " ") &&
                      appendText(finalPath_, kPathCapacity, finalLength, time) &&
                      appendText(tempPath_, kPathCapacity, tempLength, name) &&
                      appendText(tempPath_, kPathCapacity, tempLength, " ") &&
                      appendText(tempPath_, kPathCapacity, tempLength, time) &&
                      appendText(tempPath_, kPathCapacity, tempLength, ".log.tmp-") &&
                      appendText(tempPath_, kPathCapacity, tempLength, tid);
    // If any part does not fit, no file is opened.
    if (!fits) return;
    // O_TRUNC overwrites a leftover file of the same name, and O_CLOEXEC keeps the descriptor from
    // children exec'd by other threads.
    fd_ = ::open(tempPath_, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

PZCrashFileTool::Report::~Report() {
    // Never committed: leave no half-written file behind.
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(tempPath_);
    }
}

void PZCrashFileTool::Report::append(const char* text) noexcept {
    append(text, textLength(text));
}

void PZCrashFileTool::Report::append(const char* text, std::size_t length) noexcept {
    if (fd_ >= 0 && text) writeAll(fd_, text, length);
}

void PZCrashFileTool::Report::appendNumber(long long value) noexcept {
    char text[24];
    decimal(value, text);
    append(text);
}

// Writes one symbol line per frame straight to the descriptor.
void PZCrashFileTool::Report::appendCallStack(void* const* frames, int count) noexcept {
    if (fd_ >= 0 && frames && count > 0) ::backtrace_symbols_fd(frames, count, fd_);
}

// Drops a single final '\n'. For example, a 4-byte "abc\n" becomes 3 bytes. The seek moves the
// write offset to 3 as well, so later appends do not leave a gap.
void PZCrashFileTool::Report::dropTrailingLineFeed() noexcept {
    if (fd_ < 0) return;
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end <= 0) return;
    char last = '\0';
    if (::pread(fd_, &last, 1, end - 1) == 1 && last == '\n') {
        if (::ftruncate(fd_, end - 1) == 0) ::lseek(fd_, end - 1, SEEK_SET);
    }
}

void PZCrashFileTool::Report::commit() noexcept {
    if (fd_ < 0) return;
    const int fd = fd_;
    // Cleared before closing, so the destructor neither closes nor unlinks again.
    fd_ = -1;
    // A failed close may mean lost data, so the temporary file is discarded instead of published.
    if (::close(fd) != 0)
        ::unlink(tempPath_);
    else
        publish(tempPath_, finalPath_);
}

}  // namespace mivora
