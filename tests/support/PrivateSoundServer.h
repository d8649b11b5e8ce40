#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mivora::test {

// A PulseAudio daemon of this test's own, reached through XDG_RUNTIME_DIR and PULSE_SERVER
// while the object lives; stopped (by the id it wrote) and the variables restored at the end.
class PrivateSoundServer {
  public:
    // modules: what it loads besides its socket ("module-sine-source ..."); none makes a server
    // without any source. defaultSource: made the default when given.
    PrivateSoundServer(const std::filesystem::path& runtime,
                       const std::vector<std::string>& modules,
                       const std::optional<std::string>& defaultSource = std::nullopt);
    // The usual fake microphone: a 440 Hz sine at 16 kHz, the default source.
    static std::vector<std::string> sineMicrophone() {
        return {"module-sine-source rate=16000 frequency=440 source_name=fake_mic"};
    }
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    bool started() const { return started_; }
    static bool installed();

  private:
    std::filesystem::path runtime_;
    std::optional<std::string> oldRuntime_;
    bool started_ = false;
};

}  // namespace mivora::test
