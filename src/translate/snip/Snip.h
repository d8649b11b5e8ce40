#pragma once

namespace mivora {

// The one snip session of the process. Translation features read isSnapshotting and stand
// aside while a screen snip is being taken. Main loop only; never destroyed.
class Snip {
  public:
    static Snip& shared();
    Snip(const Snip&) = delete;
    Snip& operator=(const Snip&) = delete;

    bool isSnapshotting() const { return isSnapshotting_; }
    // Written only by the session itself as it starts and stops.
    void setSnapshotting(bool on) { isSnapshotting_ = on; }

  private:
    Snip() = default;
    bool isSnapshotting_ = false;
};

}  // namespace mivora
