#pragma once

#include "metafile/canvas.hpp"
#include "pdf/font_face.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace pdf {

// A face found for text, and what it lacks of the style asked for: the caller slants or
// emboldens the glyphs itself.
struct FoundFace {
    std::shared_ptr<const FontFace> face;
    bool needs_bold = false;
    bool needs_slant = false;
};

// The fonts of this system, found through fontconfig: the face a metafile names, or the
// substitute fontconfig's rules give for it (Liberation for Arial, Times New Roman and Courier
// New), and for each character the best of these faces that has it. Only TrueType faces are
// offered (they are what a PDF embeds as a CID font). One instance serves the process; it is
// safe to use from several threads.
class SystemFonts {
public:
    static SystemFonts& instance();

    // The face for `c` in the font `wanted`: the first face of fontconfig's order for the
    // font that has the character; nullopt when none has it.
    std::optional<FoundFace> face_for(const metafile::FontSpec& wanted, char32_t c);

    // The face named by `wanted` itself (its family, not a substitute), for text given as glyph
    // numbers of that face; nullopt when this system does not have it.
    std::optional<FoundFace> named_face(const metafile::FontSpec& wanted);

    // Why no face can be found at all (the font libraries cannot be loaded); empty when faces
    // can be looked for.
    const std::string& unavailable() const noexcept { return unavailable_; }

private:
    SystemFonts();

    struct Candidate {
        std::string path;
        unsigned index = 0;
        std::string family;
        int weight = 0; // fontconfig's scale
        int slant = 0;
        void* charset = nullptr; // FcCharSet, owned by `patterns_`
    };
    using Key = std::tuple<std::u16string, bool, bool>; // face, bold, italic
    const std::vector<Candidate>& candidates(const metafile::FontSpec& wanted);
    std::optional<FoundFace> found(const Candidate& candidate, const metafile::FontSpec& wanted);

    std::mutex mutex_;
    std::string unavailable_;
    void* config_ = nullptr;                      // FcConfig
    std::vector<std::shared_ptr<void>> patterns_; // FcFontSet results kept alive
    std::map<Key, std::vector<Candidate>> sorted_;
    std::map<std::pair<std::string, unsigned>, std::shared_ptr<const FontFace>> faces_;
};

} // namespace pdf
