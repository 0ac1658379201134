/*
 * Keeps the bookmark tree in memory and turns it into PDF objects on request. Entries sit in one
 * vector and refer to one another by index, which is also the id callers get back, with -1 for no
 * link. add() appends, so a parent's index is always below its children's, and write() relies on
 * that order to total the counts.
 */
#include "pdf/outline.hpp"

#include "pdf/status.hpp"

namespace pdf {

int Outline::add(int parent, std::string title, int page_object, bool open) {
    if (parent < -1 || parent >= static_cast<int>(entries_.size()))
        throw PdfError(Status::invalid_argument,
                       "no bookmark " + std::to_string(parent) + " to add to");
    const int id = static_cast<int>(entries_.size());
    Entry entry;
    entry.title = std::move(title);
    entry.page_object = page_object;
    entry.open = open;
    entry.parent = parent;
    // A negative parent selects the outline's own links, so both levels share the code below.
    // These references may point into entries_, so they must be finished with before push_back
    // moves its elements.
    int& first = parent < 0 ? first_ : entries_[static_cast<std::size_t>(parent)].first;
    int& last = parent < 0 ? last_ : entries_[static_cast<std::size_t>(parent)].last;
    entry.previous = last;
    if (last >= 0)
        entries_[static_cast<std::size_t>(last)].next = id;
    else
        first = id;
    last = id;
    entries_.push_back(std::move(entry));
    return id;
}

int Outline::write(ObjectWriter& writer) const {
    const std::size_t n = entries_.size();
    // Entries shown below each entry when it is open. Children come after their parents, so
    // one backward pass suffices (no recursion, however deep the tree).
    std::vector<long> visible(n, 0);
    long top_visible = 0;
    // With entry 0 open above 1 and 2, and a closed 2 above 3, visible[2] is 1, visible[0] is 2
    // and top_visible is 3.
    for (std::size_t i = n; i-- > 0;) {
        const Entry& e = entries_[i];
        const long shown = 1 + (e.open ? visible[i] : 0);
        if (e.parent < 0)
            top_visible += shown;
        else
            visible[static_cast<std::size_t>(e.parent)] += shown;
    }

    const int root = writer.reserve();
    std::vector<int> objects(n);
    // Numbers are reserved before anything is written because entries refer forwards as well as
    // back.
    for (auto& object : objects)
        object = writer.reserve();
    auto ref = [&](int id) {
        return std::to_string(objects[static_cast<std::size_t>(id)]) + " 0 R";
    };

    // Needs at least one entry, as first_ and last_ are used as indexes here.
    writer.write_object(root, "<< /Type /Outlines /First " + ref(first_) + " /Last " + ref(last_) +
                                  " /Count " + std::to_string(top_visible) + " >>");
    for (std::size_t i = 0; i < n; ++i) {
        const Entry& e = entries_[i];
        writer.begin_object(objects[i]);
        std::string dict = "<< /Title " + writer.text_string(e.title) + " /Parent " +
                           (e.parent < 0 ? std::to_string(root) + " 0 R" : ref(e.parent));
        if (e.previous >= 0)
            dict += " /Prev " + ref(e.previous);
        if (e.next >= 0)
            dict += " /Next " + ref(e.next);
        // A closed entry gets the negative of the count that opening it would show.
        if (e.first >= 0)
            dict += " /First " + ref(e.first) + " /Last " + ref(e.last) + " /Count " +
                    std::to_string(e.open ? visible[i] : -visible[i]);
        dict += " /Dest [" + std::to_string(e.page_object) + " 0 R /Fit] >>";
        writer.write(dict);
        writer.end_object();
    }
    return root;
}

} // namespace pdf
