/*
 * Turns a word result into a list of positioned items for the result view without touching any
 * widget: the caller's measure callback sizes each item and a Planner frames it. Sections go in a
 * fixed order (phonetics, parts of speech, word forms, simple words, then plain translation
 * lines), and each one starts below p.last, the item placed most recently. measure is called
 * exactly once per item, in the order items are pushed, so a caller can map its calls to item
 * indices. The plan's height is the bottom of p.last plus 12.
 */
#include "translate/view/WordResultLayout.h"

#include <algorithm>
#include <optional>

namespace mivora::WordResultLayout {

namespace {

std::string joinedWith(const std::vector<std::string>& items, const char* separator) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) text += separator;
        text += items[i];
    }
    return text;
}

class Planner {
  public:
    Planner(double width, const Measure& measure) : width_(width), measure_(measure) {}

    // Places an item with its left edge and its top; answers its index.
    size_t put(Item item, double left, double top) {
        // The room left up to the right edge, keeping the 12 inset: a width of 280 and a left of
        // 12 give 256; it is never negative.
        const double maxWidth = std::max(0.0, width_ - kInset - left);
        Size size = measure_(item, maxWidth);
        // Audio buttons always take 26 x 26, whatever measure answered; wrap labels are clipped to
        // the room.
        if (item.kind == Item::Kind::audioButton) size = {kAudioSize, kAudioSize};
        if (item.kind == Item::Kind::wrapLabel) size.width = std::min(size.width, maxWidth);
        item.frame = {left, top, size.width, size.height};
        plan.items.push_back(std::move(item));
        return plan.items.size() - 1;
    }
    const ScreenGeometry::Rect& frame(size_t index) const { return plan.items[index].frame; }
    double bottom(size_t index) const { return frame(index).y + frame(index).height; }
    double right(size_t index) const { return frame(index).x + frame(index).width; }
    double centre(size_t index) const { return frame(index).y + frame(index).height / 2; }
    // Moves an item so that its vertical centre is on the given line.
    void centreOn(size_t index, double line) {
        auto& f = plan.items[index].frame;
        f.y = line - f.height / 2;
    }

    // Top of a section's row: 12 below the view's top before any row, 10 below the last row
    // for a section's first row, right on it after that.
    double rowTop(size_t i) const {
        // If the last row ends at 80, a section's first row starts at 90; each later row starts
        // right at the bottom of the row before.
        if (!last) return kInset;
        return bottom(*last) + (i == 0 ? 10 : 0);
    }

    Plan plan;
    std::optional<size_t> last;

  private:
    double width_;
    const Measure& measure_;
};

Item make(Item::Kind kind, Item::Colour colour, std::string text, std::string payload = {}) {
    Item item;
    item.kind = kind;
    item.colour = colour;
    item.text = std::move(text);
    item.payload = std::move(payload);
    return item;
}

}  // namespace

Plan plan(const TranslateResult& result, double width, const Measure& measure) {
    using K = Item::Kind;
    using C = Item::Colour;
    Planner p(width, measure);
    const TranslateWordResult empty;
    const TranslateWordResult& word = result.wordResult ? *result.wordResult : empty;

    for (size_t i = 0; i < word.phonetics.size(); ++i) {
        const auto& phonetic = word.phonetics[i];
        // Later phonetics sit directly below the previous audio button, which p.last holds from
        // the end of the iteration before.
        const double top = i == 0 ? kInset : p.bottom(*p.last);
        const size_t name = p.put(make(K::label, C::body, phonetic.name), kInset, top);
        size_t anchor = name;
        if (!phonetic.value.empty()) {
            const size_t value =
                p.put(make(K::label, C::body, "[" + phonetic.value + "]"), p.right(name) + 8, 0);
            p.centreOn(value, p.centre(name));
            anchor = value;
        }
        const size_t audio = p.put(make(K::audioButton, C::none, "", phonetic.speakURL),
                                   p.right(anchor) + 6, 0);
        p.centreOn(audio, p.centre(anchor));
        p.last = audio;
    }

    for (size_t i = 0; i < word.parts.size(); ++i) {
        const auto& part = word.parts[i];
        const double top = p.rowTop(i);
        const std::string means = joinedWith(part.means, "; ");
        // With a part name, the meanings start 8 to its right on the same top; without one they
        // start at 14. p.last becomes the meanings label, so the next row hangs below it.
        if (!part.part.empty()) {
            const size_t label = p.put(make(K::label, C::part, part.part), kInset, top);
            p.last = p.put(make(K::wrapLabel, C::body, means), p.right(label) + 8, top);
        } else {
            p.last = p.put(make(K::wrapLabel, C::body, means), 14, top);
        }
    }

    for (size_t i = 0; i < word.exchanges.size(); ++i) {
        const auto& exchange = word.exchanges[i];
        const size_t name =
            p.put(make(K::label, C::body, exchange.name + ": "), kInset, p.rowTop(i));
        double left = p.right(name);
        for (size_t j = 0; j < exchange.words.size(); ++j) {
            const size_t button = p.put(
                make(K::wordButton, C::link, exchange.words[j], exchange.words[j]),
                j == 0 ? left : left + 5, 0);
            p.centreOn(button, p.centre(name));
            left = p.right(button);
            p.last = button;
        }
    }

    std::optional<std::string> lastPart;
    for (const auto& simple : word.simpleWords) {
        std::optional<size_t> partLabel;
        // A part label appears only when the part is non-empty and differs from the last one
        // shown: parts n, n, v give labels before the first and third words, and an empty part
        // leaves lastPart unchanged.
        if (!simple.part.empty() && (!lastPart || *lastPart != simple.part)) {
            const double top = p.last ? p.bottom(*p.last) + 10 : kInset;
            partLabel = p.put(make(K::label, C::part, simple.part), kInset, top);
            lastPart = simple.part;
        }
        // The word goes 5 below a new part label, otherwise 2 below the last row, otherwise at the
        // top inset.
        const double top = partLabel ? p.bottom(*partLabel) + 5
                           : p.last  ? p.bottom(*p.last) + 2
                                     : kInset;
        const size_t button =
            p.put(make(K::wordButton, C::link, simple.word, simple.word), kInset, top);
        p.last = p.put(make(K::wrapLabel, C::body, joinedWith(simple.means, "; ")),
                       p.right(button) + 8, top);
    }

    if (!result.normalResults.empty()) {
        const double top = p.last ? p.bottom(*p.last) + 10 : kInset;
        // All plain lines go into one wrapping label, separated by newlines, 14 from the left and
        // 10 below the rows above it.
        p.last = p.put(make(K::wrapLabel, C::body, joinedWith(result.normalResults, "\n")), 14,
                       top);
    }

    // When nothing was placed, the height stays 0.
    if (p.last) p.plan.height = p.bottom(*p.last) + kInset;
    return std::move(p.plan);
}

}  // namespace mivora::WordResultLayout

