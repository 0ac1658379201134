#pragma once

#include <string>
#include <vector>

#include "pdf/object_writer.hpp"

namespace pdf {

// The document outline (bookmarks), kept in memory until the end of the document: a few
// numbers and a title per entry.
class Outline {
public:
    // Adds an entry leading to the page object `page_object`, shown whole in the window; a
    // top-level entry when `parent` is -1, else a child of the entry with that id. `open`
    // shows the entry's children. Returns the entry's id. Throws PdfError(invalid_argument)
    // for an unknown parent.
    int add(int parent, std::string title, int page_object, bool open);

    bool empty() const noexcept { return entries_.empty(); }

    // Writes the outline dictionary and its entries; returns the dictionary's object.
    int write(ObjectWriter& writer) const;

private:
    struct Entry {
        std::string title;
        int page_object = 0;
        bool open = false;
        int parent = -1;
        int previous = -1;
        int next = -1;
        int first = -1;
        int last = -1;
    };
    std::vector<Entry> entries_;
    int first_ = -1;
    int last_ = -1;
};

} // namespace pdf
