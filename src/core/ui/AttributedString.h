#pragma once

#include <pango/pango.h>
#include <pangomm/attrlist.h>
#include <pangomm/fontdescription.h>

#include <cstddef>
#include <optional>
#include <string>

#include "core/ui/Color.h"

namespace mivora {

// A run of text in UTF-8 bytes: where it starts and how long it is.
struct TextRange {
    size_t location = 0;
    size_t length = 0;
};

// Text with a font and a foreground colour over ranges of it, held as a Pango attribute list so
// a label shows it with set_attributes(). Ranges count UTF-8 bytes, as Pango does; a range
// reaching past the end is cut at the end. Copies are deep.
class AttributedString {
  public:
    explicit AttributedString(std::string text = {});
    AttributedString(const AttributedString& other);
    AttributedString& operator=(const AttributedString& other);
    ~AttributedString();

    const std::string& string() const { return text_; }
    size_t length() const { return text_.size(); }

    // A new list with the current attributes, for a widget.
    Pango::AttrList attributes() const;

    void addFont(const Pango::FontDescription& font, TextRange range);
    void addForegroundColor(const Color& color, TextRange range);

    // What applies at a byte index; empty when nothing does.
    std::optional<Pango::FontDescription> fontAt(size_t index) const;
    std::optional<Color> foregroundColorAt(size_t index) const;

  private:
    void change(PangoAttribute* attribute, TextRange range);
    PangoAttribute* attributeAt(size_t index, PangoAttrType type) const;

    std::string text_;
    PangoAttrList* list_;
};

}  // namespace mivora
