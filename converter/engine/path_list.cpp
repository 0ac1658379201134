#include "converter/engine/path_list.hpp"

namespace engine {

PathList::PathList(std::initializer_list<std::string_view> paths) {
    for (const std::string_view path : paths)
        push_back(path);
}

PathList::PathList(const std::vector<std::string>& paths) {
    for (const std::string& path : paths)
        push_back(path);
}

std::size_t PathList::room_for(std::string_view path) noexcept {
    std::size_t room = path.size() + 1;
    for (std::size_t length = path.size(); length >= 0x80; length >>= 7)
        ++room;
    return room;
}

void PathList::push_back(std::string_view path) {
    // The length in groups of seven bits, lowest first; the high bit says another follows.
    std::size_t length = path.size();
    while (length >= 0x80) {
        text_ += static_cast<char>(0x80 | (length & 0x7F));
        length >>= 7;
    }
    text_ += static_cast<char>(length);
    text_ += path;
    ++size_;
}

void PathList::const_iterator::read() noexcept {
    length_ = 0;
    start_ = at_;
    if (at_ >= end_)
        return;
    unsigned shift = 0;
    unsigned char byte = 0;
    do {
        byte = static_cast<unsigned char>(data_[start_++]);
        length_ |= static_cast<std::size_t>(byte & 0x7F) << shift;
        shift += 7;
    } while ((byte & 0x80) != 0);
}

} // namespace engine
