#include "platform/linux/AlsaCaptureDevices.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

namespace mivora {

namespace {

// The kernel's list is a few lines per card; anything far longer is not that list.
constexpr std::streamsize kMaxListBytes = 64 * 1024;

bool number(std::string_view text, int& out) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size() && out >= 0;
}

}  // namespace

std::vector<AlsaCaptureDevices::Device> AlsaCaptureDevices::parse(std::string_view pcmList) {
    // "CC-DD: id : name : playback N : capture N"; the directions come last, capture after
    // playback, and an id or name may hold anything but a line break.
    std::vector<Device> devices;
    while (!pcmList.empty()) {
        const size_t end = pcmList.find('\n');
        const std::string_view line = pcmList.substr(0, end);
        pcmList = end == std::string_view::npos ? std::string_view() : pcmList.substr(end + 1);
        const size_t dash = line.find('-');
        const size_t colon = line.find(':');
        if (dash == std::string_view::npos || colon == std::string_view::npos || dash > colon)
            continue;
        Device d;
        if (!number(line.substr(0, dash), d.card) ||
            !number(line.substr(dash + 1, colon - dash - 1), d.device))
            continue;
        const size_t last = line.rfind(" : ");
        if (last == std::string_view::npos || last < colon) continue;
        if (line.substr(last + 3).starts_with("capture ")) devices.push_back(d);
    }
    return devices;
}

std::vector<AlsaCaptureDevices::Device> AlsaCaptureDevices::list() const {
    std::ifstream in(paths_.pcmList);
    if (!in) return {};
    std::string text(static_cast<size_t>(kMaxListBytes), '\0');
    in.read(text.data(), kMaxListBytes);
    text.resize(static_cast<size_t>(in.gcount()));
    return parse(text);
}

bool AlsaCaptureDevices::opens(const Device& device) const {
    const std::string node = (paths_.nodes / ("pcmC" + std::to_string(device.card) + "D" +
                                              std::to_string(device.device) + "c"))
                                 .string();
    const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno == EBUSY;
    ::close(fd);
    return true;
}

}  // namespace mivora
