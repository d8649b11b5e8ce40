/*
 * Adapts the voice input's shared SpeechParsingManager to the RegionResultPanel interface by
 * forwarding each of the three calls, so the translation features see only the interface.
 */
#include "app/SharedResultPanel.h"

#include "voice/SpeechParsingManager.h"

namespace mivora {

namespace {

class SharedResultPanel : public RegionResultPanel {
  public:
    void showWindow(uint64_t mode, bool hidden) override { panel().showWindow(mode, hidden); }
    void setRpdText(const std::string& text) override { panel().setRpdText(text); }
    void beginTranslators() override { panel().beginTranslators(); }

  private:
    static SpeechParsingManager& panel() {
        return SpeechParsingManager::sharedSpeechParsingManager();
    }
};

}  // namespace

RegionResultPanel& sharedResultPanel() {
    static SharedResultPanel panel;
    return panel;
}

}  // namespace mivora
