/*
 * Unpacks a zip archive with minizip in two passes. The first pass walks the archive directory and
 * refuses bad names, too many entries or too many announced bytes before any file is touched. The
 * second pass walks the same entries in the same order and resolves each target below the folder.
 * It extracts each file through a ".part" file that is renamed into place. Any failure stops the
 * walk, and the archive handle is closed on every path.
 */
#include "profiles/ImageArchive.h"

#include <minizip/unzip.h>

#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

namespace mivora {

namespace fs = std::filesystem;

namespace {

// Resolves both paths, following symlinks in the parts that exist. The target's path relative to
// the folder must be non-empty and must not start with "..". Example: folder /d and target
// /d/a/../../x resolve to /x, giving "../x", which is refused. Any filesystem error counts as
// outside.
bool inside(const fs::path& folder, const fs::path& target) {
    std::error_code ec;
    fs::path base = fs::weakly_canonical(folder, ec);
    if (ec) return false;
    fs::path resolved = fs::weakly_canonical(target, ec);
    if (ec) return false;
    auto rel = resolved.lexically_relative(base);
    return !rel.empty() && *rel.begin() != ".." && rel.is_relative();
}

// One directory entry: its name and the uncompressed size it announces.
struct Entry {
    std::string name;
    uint64_t size = 0;
};

// Reads the archive's directory; fails on a hostile or oversized archive before anything is
// written.
bool listEntries(unzFile zip, std::vector<Entry>& out, std::string& error) {
    uint64_t total = 0;
    int status = unzGoToFirstFile(zip);
    while (status == UNZ_OK) {
        unz_file_info64 info{};
        // The read allows one byte less than the buffer, so the name always ends in a zero.
        char name[1024] = {};
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
            error = "unreadable entry";
            return false;
        }
        std::string entryName(name, strnlen(name, sizeof name));
        // A stored name length of 1023 or more would have been cut short in the buffer, so such an
        // entry is refused rather than unpacked under a truncated name.
        if (info.size_filename >= sizeof name - 1 || !ImageArchive::entryNameAllowed(entryName)) {
            error = "entry \"" + entryName + "\" refused";
            return false;
        }
        // The total uses announced sizes. extractCurrent then caps each entry at its own announced
        // size, so these limits also bound what is written.
        total += info.uncompressed_size;
        out.push_back({entryName, info.uncompressed_size});
        if (out.size() > ImageArchive::kMaxEntries ||
            total > ImageArchive::kMaxUnpackedBytes) {
            error = "archive too large";
            return false;
        }
        status = unzGoToNextFile(zip);
    }
    // Only the end-of-list status ends the walk cleanly; any other status means the directory
    // could not be read.
    if (status != UNZ_END_OF_LIST_OF_FILE) {
        error = "damaged archive";
        return false;
    }
    return true;
}

bool extractCurrent(unzFile zip, const fs::path& target, uint64_t announced, std::string& error) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        error = "cannot open entry";
        return false;
    }
    fs::path temp = target;
    // The file is written under a ".part" name and renamed only after a complete, CRC-checked
    // read, so a partial file never appears under the entry's name.
    temp += ".part";
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    char buffer[64 * 1024];
    uint64_t written = 0;
    int n = 0;
    bool ok = static_cast<bool>(out);
    while (ok && (n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) {
        written += static_cast<uint64_t>(n);
        // The directory's sizes are the archive's word: never write more than it announced.
        if (written > announced) {
            ok = false;
            break;
        }
        out.write(buffer, n);
        ok = static_cast<bool>(out);
    }
    // Closing the entry reports a checksum mismatch, so its status is checked even when every read
    // succeeded.
    bool crcOk = unzCloseCurrentFile(zip) == UNZ_OK;
    out.close();
    std::error_code ec;
    // n < 0 is a read error from minizip, and !out catches a write that failed on close.
    if (!ok || n < 0 || !crcOk || !out) {
        fs::remove(temp, ec);
        error = "cannot unpack entry";
        return false;
    }
    // rename replaces an existing file of the same name.
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        error = ec.message();
        return false;
    }
    return true;
}

}  // namespace

bool ImageArchive::entryNameAllowed(const std::string& name) {
    // No absolute path, no drive, no "..".
    if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
    if (name.find('\0') != std::string::npos || name.find(':') != std::string::npos) return false;
    std::string_view first;
    size_t start = 0;
    // Splits on both separators. The <= bound makes the loop visit a trailing empty segment and
    // stops it once start passes the end.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        std::string_view part(name.data() + start, end - start);
        if (part == "..") return false;
        // first is the first component that is neither empty nor ".". So "./device.json" still
        // yields "device.json" and is refused.
        if (first.empty() && !part.empty() && part != ".") first = part;
        start = end + 1;
    }
    // The folder's own files: an entry of these names would replace the configuration every later
    // connection loads, or be renamed over it.
    if (first == "device.json" || first == "deviceImages.zip" || first.ends_with(".part"))
        return false;
    // Also refuses a nested ".part" file such as "a/b.part".
    return !name.ends_with(".part");
}

bool ImageArchive::unpack(const fs::path& archive, const fs::path& folder, std::string& error) {
    unzFile zip = unzOpen64(archive.c_str());
    if (!zip) {
        error = "not a zip archive";
        return false;
    }
    std::vector<Entry> entries;
    // Nothing is created unless the whole directory passes.
    bool ok = listEntries(zip, entries, error);
    if (ok) {
        size_t index = 0;
        for (int status = unzGoToFirstFile(zip); ok && status == UNZ_OK;
             status = unzGoToNextFile(zip), ++index) {
            // The second walk visits entries in the order listEntries recorded them, so the index
            // names the same entry. at() throws rather than reading past the list.
            const Entry& entry = entries.at(index);
            fs::path target = folder / fs::path(entry.name).lexically_normal();
            // entryNameAllowed has refused empty names, so back() is defined. A trailing separator
            // marks a folder entry.
            bool isFolder = entry.name.back() == '/' || entry.name.back() == '\\';
            std::error_code ec;
            fs::create_directories(isFolder ? target : target.parent_path(), ec);
            // The check runs after the directories exist, so weakly_canonical resolves every
            // directory on the path, including any symlink already below the folder.
            if (ec || !inside(folder, target)) {
                error = "entry \"" + entry.name + "\" would leave the folder";
                ok = false;
            } else if (!isFolder) {
                ok = extractCurrent(zip, target, entry.size, error);
            }
        }
    }
    // Reached on success and failure alike.
    unzClose(zip);
    return ok;
}

}  // namespace mivora
