/*
 * Builds and updates AttributedString values with a single font and colour. Every update ends in
 * the range overload of pz_updateWithFont, which calls addFont and addForegroundColor. The pattern
 * overload compiles a GLib regex, collects the byte range of every match, frees the regex and only
 * then applies the ranges.
 */
#include "core/ui/AttributedStringPZ.h"

#include <glib.h>

#include <string>
#include <vector>

#include "core/Log.h"

namespace mivora::pz {

std::optional<AttributedString> pz_attributedStringWithString(std::string_view text,
                                                              const OptionalFont& font,
                                                              const OptionalColor& color) {
    // All three are required here, whereas pz_updateWithFont applies whatever is given. A colour
    // without a font therefore yields nothing.
    if (text.empty() || !font || !color) return std::nullopt;
    AttributedString out{std::string(text)};
    pz_updateWithFont(out, font, color);
    return out;
}

std::optional<AttributedString> pz_mutableAttributedStringWithString(std::string_view text,
                                                                     const OptionalFont& font,
                                                                     const OptionalColor& color) {
    // Gives the same result as the immutable form, because AttributedString can always be changed
    // afterwards.
    return pz_attributedStringWithString(text, font, color);
}

void pz_updateWithFont(AttributedString& text, const OptionalFont& font,
                       const OptionalColor& color) {
    // The whole text is {0, length()}, measured in bytes.
    pz_updateWithFont(text, font, color, TextRange{0, text.length()});
}

void pz_updateWithFont(AttributedString& text, const OptionalFont& font, const OptionalColor& color,
                       TextRange range) {
    if (font) text.addFont(*font, range);
    if (color) text.addForegroundColor(*color, range);
}

void pz_updateWithFont(AttributedString& text, const OptionalFont& font, const OptionalColor& color,
                       std::string_view pattern) {
    GError* error = nullptr;
    const std::string source(pattern);
    // Case-insensitive matching is the only compile option; the error is filled only when
    // compiling fails.
    GRegex* regex = g_regex_new(source.c_str(), G_REGEX_CASELESS, GRegexMatchFlags(0), &error);
    if (!regex) {
        HXLog("pz_updateWithFont:color:pattern: 正则匹配错误\nerror:{}",
              error ? error->message : "");
        if (error) g_error_free(error);
        return;
    }
    std::vector<TextRange> matches;
    GMatchInfo* info = nullptr;
    const std::string& s = text.string();
    // The length is passed explicitly, and GLib reports offsets in bytes, which is the same unit
    // TextRange uses.
    g_regex_match_full(regex, s.c_str(), static_cast<gssize>(s.size()), 0, GRegexMatchFlags(0),
                       &info, nullptr);
    while (info && g_match_info_matches(info)) {
        int start = 0;
        int end = 0;
        // Group 0 is the whole match. An empty match gives a zero-length range, which change()
        // stores as start equal to end.
        if (g_match_info_fetch_pos(info, 0, &start, &end) && start >= 0 && end >= start) {
            matches.push_back({static_cast<size_t>(start), static_cast<size_t>(end - start)});
        }
        g_match_info_next(info, nullptr);
    }
    if (info) g_match_info_free(info);
    g_regex_unref(regex);
    // Applied only after matching has finished and the regex is released. Overlapping matches
    // simply set the same font and colour again.
    for (const TextRange& r : matches) pz_updateWithFont(text, font, color, r);
}

}  // namespace mivora::pz
