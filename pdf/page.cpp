/*
 * Collects one page's content and the resources it names. Each add call gets a name and object
 * number from the document, records the pair in this page's map for that kind and returns the name
 * for use in operators. resources() turns the maps into the dictionary.
 */
#include "pdf/page.hpp"

#include "pdf/document_writer.hpp"

namespace pdf {

namespace {

std::string resource_dictionary(const std::map<std::string, int>& entries) {
    std::string out = "<<";
    for (const auto& [name, object] : entries)
        out += " /" + name + " " + std::to_string(object) + " 0 R";
    return out + " >>";
}

} // namespace

void Page::append_content(std::string_view operators) {
    content_ += operators;
    // The line break keeps the next append from running into this one; empty content stays empty.
    if (!content_.empty() && content_.back() != '\n')
        content_ += '\n';
}

std::string Page::add_image(const imaging::Bitmap& bitmap) {
    const auto [name, object] = document_.sink_image(bitmap);
    // Keyed by name, so an image used twice on the page is listed once.
    xobjects_[name] = object;
    return name;
}

std::string Page::add_font(StandardFont font) {
    const auto [name, object] = document_.font(font);
    fonts_[name] = object;
    return name;
}

std::string Page::add_font(const std::shared_ptr<const FontFace>& face,
                           std::span<const GlyphUse> glyphs) {
    const auto [name, object] = document_.embedded_font(face, glyphs);
    fonts_[name] = object;
    return name;
}

std::string Page::add_graphics_state(double stroke_alpha, double fill_alpha) {
    const auto [name, object] = document_.graphics_state(stroke_alpha, fill_alpha);
    graphics_states_[name] = object;
    return name;
}

std::string Page::resources() const {
    std::string out = "<< /ProcSet [/PDF /Text /ImageB /ImageC /ImageI]";
    // A kind with no entries is left out altogether.
    if (!xobjects_.empty())
        out += " /XObject " + resource_dictionary(xobjects_);
    if (!fonts_.empty())
        out += " /Font " + resource_dictionary(fonts_);
    if (!graphics_states_.empty())
        out += " /ExtGState " + resource_dictionary(graphics_states_);
    return out + " >>";
}

} // namespace pdf
