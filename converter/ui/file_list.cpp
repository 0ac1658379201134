/*
 * Keeps the list as a hash set that owns the path texts, a vector of pointers into it that gives
 * the order, and a count of entries for each folder. The three must change together: a text is
 * stored and counted before its pointer joins the order, and a pointer leaves the order right
 * after its text is freed. Views read rows through the order alone, so changes to it sit between
 * Qt's begin and end calls. Since the "#" column is computed from the row, a change in the middle
 * of the list must also announce new numbers for the rows it shifts.
 */
#include "converter/ui/file_list.hpp"

#include <algorithm>
#include <limits>

namespace ui {

FileList::FileList(QObject* parent) : QAbstractTableModel(parent) {}

bool FileList::contains(std::string_view path) const {
    return entries_.find(std::string(path)) != entries_.end();
}

std::vector<std::string> FileList::paths() const {
    std::vector<std::string> out;
    out.reserve(order_.size());
    for (const std::string* entry : order_)
        out.push_back(*entry);
    return out;
}

// "/a/b.png" gives "/a/", and a path without a slash gives an empty folder. The result points into
// the caller's text and must not outlive it.
std::string_view FileList::folder_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// Stores and counts the path but leaves the order to the caller, which has to announce the new
// row. Null means that an equal entry exists or that the list has reached the largest row count
// Qt's int rows can express.
const std::string* FileList::insert(std::string path) {
    if (order_.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return nullptr;
    const auto [where, added] = entries_.insert(std::move(path));
    if (!added)
        return nullptr;
    // Set nodes never move, so the order may point at them.
    ++folders_[std::string(folder_of(*where))];
    return &*where;
}

// Frees the text that `entry` points to, so the caller must drop that pointer from the order
// before anything reads it again. A folder whose count reaches zero is erased, because
// has_several_folders looks at the size of the map and not at the counts.
void FileList::forget(const std::string* entry) {
    const auto folder = folders_.find(std::string(folder_of(*entry)));
    if (folder != folders_.end() && --folder->second == 0)
        folders_.erase(folder);
    // Erased through its iterator: the key must not refer into the node being freed.
    const auto where = entries_.find(*entry);
    if (where != entries_.end())
        entries_.erase(where);
}

bool FileList::append_path(std::string path) {
    // Checked before beginInsertRows, so that a duplicate announces no row to the views.
    if (entries_.find(path) != entries_.end())
        return false;
    const int row = static_cast<int>(order_.size());
    beginInsertRows(QModelIndex(), row, row);
    const std::string* entry = insert(std::move(path));
    if (entry)
        order_.push_back(entry);
    endInsertRows();
    return entry != nullptr;
}

std::size_t FileList::append_paths(std::vector<std::string> paths) {
    std::vector<const std::string*> added;
    // Each path is stored before the next is tried, so a repeat within the batch is refused just
    // like one already listed. Views notice nothing yet, as the order is still unchanged.
    for (std::string& path : paths)
        if (const std::string* entry = insert(std::move(path)))
            added.push_back(entry);
    if (added.empty())
        return 0;
    const int first = static_cast<int>(order_.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(added.size()) - 1);
    order_.insert(order_.end(), added.begin(), added.end());
    endInsertRows();
    return added.size();
}

void FileList::remove_rows(std::vector<int> rows) {
    const int count = static_cast<int>(order_.size());
    // Sorting and removing repeats is what the code below relies on: the runs need ascending rows,
    // and a row given twice would be forgotten twice.
    std::erase_if(rows, [count](int row) { return row < 0 || row >= count; });
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty())
        return;

    // Contiguous runs, removed from the last one up so the earlier rows keep their numbers.
    std::vector<std::pair<int, int>> runs;
    // Rows 3, 4 and 7 become the runs (3,4) and (7,7).
    for (const int row : rows) {
        if (!runs.empty() && runs.back().second + 1 == row)
            runs.back().second = row;
        else
            runs.emplace_back(row, row);
    }
    constexpr std::size_t max_separate_runs = 32;
    if (runs.size() <= max_separate_runs) {
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            beginRemoveRows(QModelIndex(), run->first, run->second);
            for (int row = run->first; row <= run->second; ++row)
                forget(order_[static_cast<std::size_t>(row)]);
            order_.erase(order_.begin() + run->first, order_.begin() + run->second + 1);
            endRemoveRows();
        }
        // Rows from the first removed one onwards have moved up and need new numbers. If the tail
        // of the list was removed, first is greater than last and renumber does nothing.
        renumber(runs.front().first, static_cast<int>(order_.size()) - 1);
        return;
    }
    // Many scattered rows: one pass over the list instead of one move per run.
    beginResetModel();
    std::vector<const std::string*> kept;
    kept.reserve(order_.size() - rows.size());
    std::size_t next = 0;
    // The rows are ascending, so a single index into them keeps pace with the walk. The reset
    // makes views read everything again, which is why no renumber follows.
    for (std::size_t row = 0; row < order_.size(); ++row) {
        if (next < rows.size() && static_cast<std::size_t>(rows[next]) == row) {
            forget(order_[row]);
            ++next;
        } else {
            kept.push_back(order_[row]);
        }
    }
    order_ = std::move(kept);
    endResetModel();
}

void FileList::clear() {
    if (order_.empty())
        return;
    beginResetModel();
    order_.clear();
    entries_.clear();
    folders_.clear();
    endResetModel();
}

int FileList::move_item(int from, int to) {
    const int count = static_cast<int>(order_.size());
    if (from < 0 || from >= count || to < 0 || to > count || to == from)
        return -1;
    // Taking the entry out shifts later rows up by one. In a list of five, moving 1 to 4 gives
    // target 3, and moving 1 to 5 gives 4, the last row. Moving 1 to 2 gives target 1, where the
    // entry already is, so nothing is announced.
    const int target = to < from ? to : to - 1;
    if (target == from)
        return -1;
    // Qt's destination is the row the entry goes in front of, counted before the move: `to`.
    if (!beginMoveRows(QModelIndex(), from, from, QModelIndex(), to))
        return -1;
    // Just the pointer travels; the text stays where it is in the set.
    const std::string* entry = order_[static_cast<std::size_t>(from)];
    order_.erase(order_.begin() + from);
    order_.insert(order_.begin() + target, entry);
    endMoveRows();
    // Rows outside the span between the old and the new place keep their numbers.
    renumber(std::min(from, target), std::max(from, target));
    return target;
}

void FileList::renumber(int first, int last) {
    if (first > last)
        return;
    emit dataChanged(index(first, number_column), index(last, number_column), {Qt::DisplayRole});
}

int FileList::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(order_.size());
}

int FileList::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant FileList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(order_.size()))
        return {};
    if (role == Qt::DisplayRole) {
        if (index.column() == number_column)
            return QString::number(index.row() + 1);
        // Bytes that are not valid UTF-8 are shown as replacement characters, so this text may not
        // lead back to the file. Code that opens files should take the path from path() or
        // paths().
        if (index.column() == file_column)
            return QString::fromUtf8(*order_[static_cast<std::size_t>(index.row())]);
    }
    if (role == Qt::TextAlignmentRole)
        return index.column() == number_column ? QVariant(Qt::AlignCenter)
                                               : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QVariant FileList::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return section == number_column ? QStringLiteral("#") : QStringLiteral("File");
    if (role == Qt::TextAlignmentRole)
        return section == number_column ? QVariant(Qt::AlignCenter)
                                        : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

// Rows can be dragged but are no drop targets themselves; the invalid index, which stands for the
// area outside the cells, is.
Qt::ItemFlags FileList::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
           Qt::ItemNeverHasChildren;
}

} // namespace ui
