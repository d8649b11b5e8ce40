#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Clipboard.h"

namespace mivora::test {

// The clipboard's text, and a selection read answered when the test says so.
class FakeClipboard : public Clipboard {
  public:
    std::optional<std::string> text;
    int writes = 0;
    bool refuse = false;
    std::vector<TextCallback> pendingReads;

    bool setText(std::string_view t) override {
        ++writes;
        text.reset();
        if (refuse || t.empty()) return false;
        text = std::string(t);
        return true;
    }
    void readSelection(TextCallback done) override { pendingReads.push_back(std::move(done)); }
    void answerReads(std::optional<std::string> selection) {
        auto reads = std::move(pendingReads);
        pendingReads.clear();
        for (auto& r : reads) r(selection);
    }
};

}  // namespace mivora::test
