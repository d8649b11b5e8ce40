/*
 * Tests pure layout helpers that need no real widgets. WordResultLayout::plan places each item of
 * a word result given a width and a measuring callback. NormalResultView computes the height and
 * layout width of its text area, and QueryView maps key presses to commands. The layout helper
 * here supplies fixed metrics, so each expected frame follows from string length and the margins
 * the tests name. Because text.size() counts bytes, a multi-byte character measures wider than 7.
 */
#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>

#include <cmath>

// Designated initialisers name only the sections a case fills.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "translate/view/NormalResultView.h"
#include "translate/view/QueryView.h"
#include "translate/view/WordResultLayout.h"

namespace mivora {
namespace {

using Item = WordResultLayout::Item;
using Rect = ScreenGeometry::Rect;

// Every character 7 wide and every line 16 high; wrapping labels break into as many lines as
// their width needs.
WordResultLayout::Plan layout(const TranslateResult& result, double width = 300) {
    // plan asks the callback for each item's size at the width left for it, and then places the
    // item.
    return WordResultLayout::plan(result, width, [](const Item& item, double maxWidth) {
        const double natural = 7.0 * static_cast<double>(item.text.size());
        // Only wrapping labels that are too wide wrap; every other item keeps its natural one-line
        // width, even when that width is greater than maxWidth.
        if (item.kind != Item::Kind::wrapLabel || natural <= maxWidth)
            return WordResultLayout::Size{natural, 16};
        // A wrapped label fills maxWidth and takes one 16-high line per started width. For
        // example, natural 700 at maxWidth 176 gives ceil(3.98) = 4 lines, 64 high.
        return WordResultLayout::Size{maxWidth, 16 * std::ceil(natural / maxWidth)};
    });
}

TranslateResult wordResult(TranslateWordResult word, std::vector<std::string> normal = {}) {
    TranslateResult r;
    r.wordResult = std::move(word);
    r.normalResults = std::move(normal);
    return r;
}

double bottom(const Item& item) {
    return item.frame.y + item.frame.height;
}
double right(const Item& item) {
    return item.frame.x + item.frame.width;
}
// The vertical middle of an item's frame, used to check that buttons and words line up with their
// labels.
double centre(const Item& item) {
    return item.frame.y + item.frame.height / 2;
}

TEST(WordResultLayout, PhoneticsStackWithoutGapsAndTheirButtonsFollowTheLabels) {
    const auto plan = layout(wordResult(
        {.phonetics = {{"英", "ab", "https://a.test/1"}, {"美", "", "https://a.test/2"}}}));
    // The first phonetic gives name, value and button; the second has an empty value and so gives
    // only name and button.
    ASSERT_EQ(plan.items.size(), 5u);
    const auto& name = plan.items[0];
    const auto& value = plan.items[1];
    const auto& audio = plan.items[2];
    EXPECT_EQ(name.frame.x, 12);
    EXPECT_EQ(name.frame.y, 12);
    EXPECT_EQ(value.text, "[ab]");
    EXPECT_EQ(value.frame.x, right(name) + 8);
    EXPECT_EQ(audio.kind, Item::Kind::audioButton);
    EXPECT_EQ(audio.payload, "https://a.test/1");
    EXPECT_EQ(audio.frame.x, right(value) + 6);
    // The audio button is always 26 x 26, whatever the text metrics.
    EXPECT_EQ((Rect{0, 0, audio.frame.width, audio.frame.height}), (Rect{0, 0, 26, 26}));
    EXPECT_EQ(centre(audio), centre(value));
    // The second row hangs on the first button's bottom; without a value the button sits 6
    // after the name.
    const auto& name2 = plan.items[3];
    const auto& audio2 = plan.items[4];
    EXPECT_EQ(name2.frame.y, bottom(audio));
    EXPECT_EQ(audio2.frame.x, right(name2) + 6);
    // The plan's height adds a 12 margin below the last item.
    EXPECT_EQ(plan.height, bottom(audio2) + 12);
}

TEST(WordResultLayout, SectionRowsHangTenBelowTheLastSectionThenTouch) {
    const auto plan = layout(wordResult({
        .phonetics = {{"英", "", ""}},
        .parts = {{"n.", {"苹果", "苹果树"}}, {"", {"果"}}},
        .exchanges = {{"复数", {"apples", "appled"}}, {"无", {}}},
    }));
    // phonetic name, audio, part label, means, means without label, exchange name, 2 words,
    // the second exchange's name.
    ASSERT_EQ(plan.items.size(), 9u);
    const auto& audio = plan.items[1];
    const auto& partLabel = plan.items[2];
    const auto& means = plan.items[3];
    const auto& bare = plan.items[4];
    EXPECT_EQ(partLabel.frame.y, bottom(audio) + 10);
    EXPECT_EQ(partLabel.colour, Item::Colour::part);
    EXPECT_EQ(means.text, "苹果; 苹果树");
    EXPECT_EQ(means.frame.x, right(partLabel) + 8);
    EXPECT_EQ(means.frame.y, partLabel.frame.y);
    // A part with an empty label starts its meanings at x 14 instead of after a label.
    EXPECT_EQ(bare.frame.x, 14) << "no part label: 14 from the left";
    EXPECT_EQ(bare.frame.y, bottom(means));
    const auto& exchange = plan.items[5];
    const auto& w1 = plan.items[6];
    const auto& w2 = plan.items[7];
    EXPECT_EQ(exchange.text, "复数: ");
    EXPECT_EQ(exchange.frame.y, bottom(bare) + 10);
    EXPECT_EQ(w1.frame.x, right(exchange));
    // Words of an exchange follow its name directly, with 5 between words.
    EXPECT_EQ(w2.frame.x, right(w1) + 5);
    EXPECT_EQ(centre(w1), centre(exchange));
    EXPECT_EQ(w2.payload, "appled");
    // An exchange without words never becomes the last row: the bottom rule follows the words.
    const auto& empty = plan.items[8];
    EXPECT_EQ(empty.frame.y, bottom(w2));
    EXPECT_EQ(plan.height, bottom(w2) + 12);
}

TEST(WordResultLayout, SimpleWordsShareAPartLabelUntilThePartChanges) {
    const auto plan = layout(wordResult({.simpleWords = {{"apple", "n.", {"苹果"}},
                                                         {"pear", "n.", {}},
                                                         {"eat", "v.", {"吃", "食"}}}}));
    // n., apple, means, pear, means, v., eat, means.
    ASSERT_EQ(plan.items.size(), 8u);
    EXPECT_EQ(plan.items[0].text, "n.");
    EXPECT_EQ(plan.items[0].frame.y, 12);
    // The first word sits 5 below its part label.
    EXPECT_EQ(plan.items[1].frame.y, bottom(plan.items[0]) + 5);
    EXPECT_EQ(plan.items[2].frame.x, right(plan.items[1]) + 8);
    EXPECT_EQ(plan.items[3].text, "pear");
    EXPECT_EQ(plan.items[3].frame.y, bottom(plan.items[2]) + 2) << "2 below the meanings";
    EXPECT_EQ(plan.items[4].text, "");
    EXPECT_EQ(plan.items[5].text, "v.");
    // A new part label starts 10 below the previous group.
    EXPECT_EQ(plan.items[5].frame.y, bottom(plan.items[4]) + 10);
    EXPECT_EQ(plan.items[7].text, "吃; 食");
}

TEST(WordResultLayout, PlainLinesAloneAndNothingAtAll) {
    const auto plan = layout(wordResult({}, {"one", "two"}));
    ASSERT_EQ(plan.items.size(), 1u);
    // Plain results are joined by newlines into one item.
    EXPECT_EQ(plan.items[0].text, "one\ntwo");
    EXPECT_EQ(plan.items[0].frame.x, 14);
    EXPECT_EQ(plan.items[0].frame.y, 12);
    // The height is the 12 top margin, one 16-high line and the 12 bottom margin.
    EXPECT_EQ(plan.height, 12 + 16 + 12);
    EXPECT_EQ(layout(wordResult({})).height, 0) << "no row: no bottom rule";

    // A long meaning wraps inside 12 from the right edge.
    const auto wrapped = layout(wordResult({.parts = {{"n.", {std::string(100, 'x')}}}}), 200);
    const auto& means = wrapped.items[1];
    EXPECT_LE(right(means), 200 - 12);
    EXPECT_GT(means.frame.height, 16);
}

TEST(NormalResultView, TextAreaHeightIsClamped) {
    struct Case {
        double textHeight, area;
    };
    // Text height + 2 x 12 + 10, within 84..500.
    for (const auto& k : {Case{0, 84}, Case{17, 84}, Case{60, 94}, Case{466, 500},
                          Case{2000, 500}}) {
        SCOPED_TRACE(k.textHeight);
        EXPECT_EQ(NormalResultView::areaHeight(k.textHeight, 12), k.area);
    }
    // Laid out at the text view's width less four insets once it has one; before that from the
    // hosting window's width, or 304 when it has none.
    EXPECT_EQ(NormalResultView::layoutWidth(280, 500, 8), 280 - 32);
    EXPECT_EQ(NormalResultView::layoutWidth(0, 400, 8), 400 - 24 - 16);
    EXPECT_EQ(NormalResultView::layoutWidth(10, 0, 8), 304 - 24 - 16);
    // A window width of 0 or less falls back to 304.
    EXPECT_EQ(NormalResultView::layoutWidth(0, -5, 8), 304 - 24 - 16);
}

TEST(QueryView, ReturnEntersShiftReturnBreaksTheLine) {
    using K = QueryView::KeyCommand;
    struct Case {
        guint keyval;
        guint modifiers;
        K command;
    };
    // Control and NumLock do not stop Return from entering; Shift turns any Enter key into a line
    // break, even with Caps Lock on.
    const Case cases[] = {
        {GDK_KEY_Return, 0, K::enter},
        {GDK_KEY_KP_Enter, 0, K::enter},
        {GDK_KEY_ISO_Enter, 0, K::enter},
        {GDK_KEY_Return, GDK_CONTROL_MASK | GDK_MOD2_MASK, K::enter},
        {GDK_KEY_Return, GDK_SHIFT_MASK, K::lineBreak},
        {GDK_KEY_KP_Enter, GDK_SHIFT_MASK | GDK_LOCK_MASK, K::lineBreak},
        {GDK_KEY_a, 0, K::other},
        {GDK_KEY_Tab, GDK_SHIFT_MASK, K::other},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.keyval);
        EXPECT_EQ(QueryView::commandForKey(k.keyval, k.modifiers), k.command);
    }
}

}  // namespace
}  // namespace mivora
