#pragma once

#include <map>
#include <string>

#include "pdf/document_settings.hpp"
#include "pdf/page_sink.hpp"

namespace pdf {

class DocumentWriter;

// The page being made: its content, kept in memory until the page ends, and the resources
// that content names. Drawing through the PageSink operations writes images, fonts and
// graphics states into the document at once.
class Page final : public PageSink {
public:
    Page(DocumentWriter& document, int object, PageResolution resolution)
        : document_(document), object_(object), resolution_(resolution) {}

    void append_content(std::string_view operators) override;
    std::string add_image(const imaging::Bitmap& bitmap) override;
    std::string add_font(StandardFont font) override;
    std::string add_font(const std::shared_ptr<const FontFace>& face,
                         std::span<const GlyphUse> glyphs) override;
    std::string add_graphics_state(double stroke_alpha, double fill_alpha) override;

    // Names an image XObject for this page's content.
    void use_image(const std::string& name, int object) { xobjects_[name] = object; }

    // The /Resources dictionary as syntax.
    std::string resources() const;

    const std::string& content() const noexcept { return content_; }
    int object() const noexcept { return object_; }
    const PageResolution& resolution() const noexcept { return resolution_; }

private:
    DocumentWriter& document_;
    int object_;
    PageResolution resolution_;
    std::string content_;
    std::map<std::string, int> xobjects_;
    std::map<std::string, int> fonts_;
    std::map<std::string, int> graphics_states_;
};

} // namespace pdf
