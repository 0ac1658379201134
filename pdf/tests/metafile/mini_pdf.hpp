#pragma once

#include "pdf/page_sink.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace emf_testing {

// A PageSink that keeps one page in memory and writes it as a small uncompressed PDF: the
// tests render what the player drew without the document component.
class MiniPdfSink final : public pdf::PageSink {
public:
    void append_content(std::string_view operators) override;
    std::string add_image(const imaging::Bitmap& bitmap) override;
    std::string add_font(pdf::StandardFont font) override;
    std::string add_font(const std::shared_ptr<const pdf::FontFace>& face,
                         std::span<const pdf::GlyphUse> glyphs) override;
    std::string add_graphics_state(double stroke_alpha, double fill_alpha) override;

    const std::string& content() const { return content_; }
    std::size_t image_count() const { return images_.size(); }
    const imaging::Bitmap& image(std::size_t i) const { return images_[i]; }

    // Writes the page, `width` × `height` points, to `file`.
    void write(const std::filesystem::path& file, double width, double height) const;

private:
    std::string content_;
    std::vector<imaging::Bitmap> images_;
    std::vector<pdf::StandardFont> fonts_;
    std::vector<std::pair<std::shared_ptr<const pdf::FontFace>, pdf::EmbeddedFont>> embedded_;
    std::vector<std::pair<double, double>> states_;
};

} // namespace emf_testing
