/*
 * Stands in for the clipboard, holding at most one text or one image. Writes of either kind clear
 * both first. Reads are not answered at once but queued, until the test answers them with the
 * current image or a chosen selection. The selection change counter is set by hand.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Clipboard.h"

namespace mivora::test {

// The clipboard's text or image, and reads answered when the test says so.
class FakeClipboard : public Clipboard {
  public:
    std::optional<std::string> text;
    int writes = 0;
    bool refuse = false;
    std::vector<TextCallback> pendingReads;
    Glib::RefPtr<Gdk::Pixbuf> image;
    int imageWrites = 0;
    std::vector<ImageCallback> pendingImageReads;

    // Counted even when refused. Both slots are cleared before the check, so a refused or empty
    // write leaves the clipboard empty rather than keeping the old content.
    bool setText(std::string_view t) override {
        ++writes;
        text.reset();
        image.reset();
        if (refuse || t.empty()) return false;
        text = std::string(t);
        return true;
    }
    bool setImage(const Glib::RefPtr<Gdk::Pixbuf>& i) override {
        ++imageWrites;
        text.reset();
        image.reset();
        if (refuse || !i) return false;
        image = i;
        return true;
    }
    void readImage(ImageCallback done) override { pendingImageReads.push_back(std::move(done)); }
    void answerImageReads() {
        // The queue is moved out before the callbacks run, so a callback that starts a new read is
        // queued for the next answer rather than this loop.
        auto reads = std::move(pendingImageReads);
        pendingImageReads.clear();
        for (auto& r : reads) r(image);
    }
    void readSelection(TextCallback done) override { pendingReads.push_back(std::move(done)); }
    // The test moves it as the selection changes hands.
    std::optional<uint64_t> selectionChanges = 0;
    // Optional so a test can set nullopt for a desktop that cannot report the counter.
    std::optional<uint64_t> selectionChangeCount() override { return selectionChanges; }
    void answerReads(std::optional<std::string> selection) {
        auto reads = std::move(pendingReads);
        pendingReads.clear();
        for (auto& r : reads) r(selection);
    }
};

}  // namespace mivora::test
