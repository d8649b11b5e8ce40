#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace mivora {

// The ALSA capture devices, asked when no sound server answers: the kernel lists them in
// /proc/asound/pcm and gives each a node under /dev/snd.
class AlsaCaptureDevices {
  public:
    struct Device {
        int card = 0;
        int device = 0;
        bool operator==(const Device&) const = default;
    };
    struct Paths {
        std::filesystem::path pcmList = "/proc/asound/pcm";
        std::filesystem::path nodes = "/dev/snd";
    };

    AlsaCaptureDevices() = default;
    explicit AlsaCaptureDevices(Paths paths) : paths_(std::move(paths)) {}

    // In the kernel's order; empty when the list cannot be read.
    std::vector<Device> list() const;
    // Whether the device's capture node opens for reading. A device another program records
    // from is busy, not refused.
    bool opens(const Device& device) const;

    // The capture devices of a /proc/asound/pcm text.
    static std::vector<Device> parse(std::string_view pcmList);

  private:
    Paths paths_;
};

}  // namespace mivora
