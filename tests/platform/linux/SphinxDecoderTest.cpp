/*
 * Checks SphinxDecoder's model lookup and loading against model folders built under a temporary
 * home. makeModel writes empty files in the expected layout. modelNames lists the complete models,
 * modelFor maps a locale to the acoustic, language-model and dictionary paths, and load must fail
 * with a message when the files are empty.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/linux/SphinxDecoder.h"
#include "support/TempHome.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

// A model tree laid out as Debian ships it; the files only need to exist for the lookup.
void makeModel(const fs::path& root, const std::string& name, bool complete = true) {
    // The layout is root/name/name as the acoustic folder holding mdef, beside name.lm.bin and
    // cmudict-name.dict.
    fs::create_directories(root / name / name);
    std::ofstream(root / name / name / "mdef");
    std::ofstream(root / name / (name + ".lm.bin"));
    if (complete) std::ofstream(root / name / ("cmudict-" + name + ".dict"));
}

TEST(SphinxDecoderTest, FindsTheModelForLooselyWrittenLocales) {
    test::TempHome home;
    const fs::path root = home.root() / "model";
    makeModel(root, "en-us");
    makeModel(root, "fr-fr");
    makeModel(root, "de-de", /*complete=*/false);  // no dictionary
    // A plain file beside the model folders must not be taken for a model.
    std::ofstream(root / "README");

    // The comparison is ordered, and de-de is absent because it lacks its dictionary.
    EXPECT_EQ((std::vector<std::string>{"en-us", "fr-fr"}), SphinxDecoder::modelNames(root));

    // Only the language part decides, in any case, with dash or underscore, so EN_GB finds en-us.
    // A locale shaped like a path, or empty, finds nothing.
    struct Case {
        const char* locale;
        const char* model;  // nullptr: none
    } cases[] = {
        {"en", "en-us"},       {"en_us", "en-us"},
        {"en-US", "en-us"},    {"EN_GB", "en-us"},
        {"fr", "fr-fr"},       {"de", nullptr},
        {"zh_cn", nullptr},    {"", nullptr},
        {"../en-us", nullptr}, {"en-us/../fr-fr", nullptr},
        {".", nullptr},
    };
    for (const auto& c : cases) {
        auto model = SphinxDecoder::modelFor(root, c.locale);
        if (!c.model) {
            EXPECT_FALSE(model) << c.locale;
            continue;
        }
        ASSERT_TRUE(model) << c.locale;
        EXPECT_EQ(root / c.model / c.model, model->acoustic) << c.locale;
        EXPECT_EQ(root / c.model / (std::string(c.model) + ".lm.bin"), model->languageModel);
        EXPECT_EQ(root / c.model / ("cmudict-" + std::string(c.model) + ".dict"),
                  model->dictionary);
    }
    // A missing root gives an empty list, not an error.
    EXPECT_TRUE(SphinxDecoder::modelNames(home.root() / "missing").empty());
}

TEST(SphinxDecoderTest, BrokenModelIsRefusedWithAReason) {
    test::TempHome home;
    makeModel(home.root(), "en-us");  // empty files
    auto model = SphinxDecoder::modelFor(home.root(), "en");
    ASSERT_TRUE(model);
    std::string error;
    EXPECT_FALSE(SphinxDecoder::load(*model, error));
    // A failed load must say why.
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace mivora
