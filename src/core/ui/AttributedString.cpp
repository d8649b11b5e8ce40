/*
 * Holds UTF-8 text and a Pango attribute list that this object owns and unrefs once; copying
 * duplicates the list. Every setter goes through change(), which clips the range to the text and
 * replaces attributes of the same kind. The readers go through attributeAt(), which returns a
 * private copy that the caller must destroy.
 */
#include "core/ui/AttributedString.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace mivora {

namespace {

guint16 channel(double v) {
    return static_cast<guint16>(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0));
}

}  // namespace

AttributedString::AttributedString(std::string text)
    : text_(std::move(text)), list_(pango_attr_list_new()) {}

AttributedString::AttributedString(const AttributedString& other)
    : text_(other.text_), list_(pango_attr_list_copy(other.list_)) {
    if (!list_) list_ = pango_attr_list_new();  // copying an empty list answers NULL
}

AttributedString& AttributedString::operator=(const AttributedString& other) {
    if (this != &other) {
        // Copy-and-swap: the old list ends up in copy, and copy's destructor unrefs it. If copying
        // throws, this object is left unchanged.
        AttributedString copy(other);
        std::swap(text_, copy.text_);
        std::swap(list_, copy.list_);
    }
    return *this;
}

AttributedString::~AttributedString() {
    pango_attr_list_unref(list_);
}

Pango::AttrList AttributedString::attributes() const {
    PangoAttrList* copy = pango_attr_list_copy(list_);
    if (!copy) copy = pango_attr_list_new();
    // Passing false hands the fresh copy to the wrapper without adding a reference, so the
    // widget's list is independent of later changes.
    return Pango::AttrList(copy, false);
}

void AttributedString::change(PangoAttribute* attribute, TextRange range) {
    // For a text of 10 bytes, range {8, 5} becomes 8..10 and {12, 3} becomes the empty 10..10. The
    // subtraction cannot underflow because start is at most the size.
    const size_t start = std::min(range.location, text_.size());
    const size_t end = start + std::min(range.length, text_.size() - start);
    attribute->start_index = static_cast<guint>(start);
    attribute->end_index = static_cast<guint>(end);
    // Replaces what the range had of the same kind, as setting an attribute does.
    pango_attr_list_change(list_, attribute);
}

void AttributedString::addFont(const Pango::FontDescription& font, TextRange range) {
    change(pango_attr_font_desc_new(font.gobj()), range);
}

void AttributedString::addForegroundColor(const Color& color, TextRange range) {
    change(pango_attr_foreground_new(channel(color.red), channel(color.green), channel(color.blue)),
           range);
    // Pango reads an alpha of 0 as "not set", so the clear colour keeps the smallest one.
    change(pango_attr_foreground_alpha_new(std::max<guint16>(1, channel(color.alpha))), range);
}

PangoAttribute* AttributedString::attributeAt(size_t index, PangoAttrType type) const {
    PangoAttribute* found = nullptr;
    // The list returned holds copies, which are all destroyed below. Only the one found is copied
    // again for the caller.
    GSList* all = pango_attr_list_get_attributes(list_);
    for (GSList* l = all; l; l = l->next) {
        auto* a = static_cast<PangoAttribute*>(l->data);
        // The first match in list order wins; the loop continues only so that every entry is
        // visited before the list is freed.
        if (!found && a->klass->type == type && a->start_index <= index && index < a->end_index) {
            found = pango_attribute_copy(a);
        }
    }
    g_slist_free_full(all, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));
    return found;
}

std::optional<Pango::FontDescription> AttributedString::fontAt(size_t index) const {
    PangoAttribute* a = attributeAt(index, PANGO_ATTR_FONT_DESC);
    if (!a) return std::nullopt;
    // The description is copied here, so it outlives the attribute destroyed on the next line.
    Pango::FontDescription font(reinterpret_cast<PangoAttrFontDesc*>(a)->desc, true);
    pango_attribute_destroy(a);
    return font;
}

std::optional<Color> AttributedString::foregroundColorAt(size_t index) const {
    PangoAttribute* a = attributeAt(index, PANGO_ATTR_FOREGROUND);
    if (!a) return std::nullopt;
    const PangoColor c = reinterpret_cast<PangoAttrColor*>(a)->color;
    pango_attribute_destroy(a);
    double alpha = 1.0;
    if (PangoAttribute* al = attributeAt(index, PANGO_ATTR_FOREGROUND_ALPHA)) {
        // A stored alpha of 1 (the clear colour's minimum) reads back as about 0.0000153 rather
        // than 0.
        alpha = reinterpret_cast<PangoAttrInt*>(al)->value / 65535.0;
        pango_attribute_destroy(al);
    }
    // Channels come back as stored/65535, so 0.5 set earlier reads as 32768/65535, about 0.500008,
    // not exactly 0.5.
    return Color{c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0, alpha};
}

}  // namespace mivora
