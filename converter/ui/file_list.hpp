#pragma once

#include <QAbstractTableModel>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ui {

// The ordered list of image files the window converts, as a two-column table model: "#"
// (the 1-based position) and "File" (the full path). Paths are kept as the bytes the system
// gave (not necessarily UTF-8); the view shows them decoded.
//
// Every path is stored once: a hash set owns the texts and the order refers to them, so the
// duplicate test of `append_path` takes constant time. No two entries are equal in an exact,
// case-sensitive comparison. The number of distinct folders is kept up to date as entries come
// and go, so `has_several_folders` costs nothing however long the list is.
class FileList final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { number_column = 0, file_column = 1 };

    explicit FileList(QObject* parent = nullptr);

    std::size_t size() const noexcept { return order_.size(); }
    bool empty() const noexcept { return order_.empty(); }
    const std::string& path(std::size_t index) const { return *order_.at(index); }
    bool contains(std::string_view path) const;
    // Every path, in order.
    std::vector<std::string> paths() const;

    // Appends `path` unless an equal entry exists. Returns whether it was added.
    bool append_path(std::string path);
    // Appends each path of `paths` in order as append_path does, announcing the new rows to
    // views once. Returns how many were added.
    std::size_t append_paths(std::vector<std::string> paths);

    // Removes the entries at `rows` (any order, repeats allowed, out-of-range rows ignored).
    void remove_rows(std::vector<int> rows);
    // Empties the list.
    void clear();

    // The result of dragging entry `from` and dropping it on row `to` (`size()` for below the
    // last row): for to < from the entry moves to `to`; for from < to < size() it lands just
    // above the entry it was dropped on (index to - 1); for to == size() it becomes the last.
    // Returns the entry's new index, or -1 when nothing moved (to == from, or an index out of
    // range).
    int move_item(int from, int to);

    // The folder of a path: everything up to and including its last "/".
    static std::string_view folder_of(std::string_view path);
    // True when some entry's folder differs from the first entry's (exact comparison).
    bool has_several_folders() const noexcept { return folders_.size() > 1; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const std::string* insert(std::string path);
    void forget(const std::string* entry);
    void renumber(int first, int last);

    std::unordered_set<std::string> entries_;
    std::vector<const std::string*> order_;
    std::unordered_map<std::string, std::size_t> folders_; // folder -> number of entries in it
};

} // namespace ui
