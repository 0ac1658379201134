#pragma once

#include <QByteArray>
#include <QTableView>

#include <string>
#include <vector>

namespace ui {

class FileList;

// The local file paths a "text/uri-list" names, as bytes, in order: "file:" URIs whose host is
// empty or "localhost", percent-decoded. Comment lines, other schemes and other hosts are
// left out.
std::vector<std::string> local_paths_from_uri_list(const QByteArray& uri_list);

// The view of the file list: whole rows, several at a time, grid lines, the "#" column 30
// pixels wide and the "File" column filling the rest, the selection kept visible without the
// focus. An item dragged inside the list and dropped on it asks for a move; files dropped from
// a file manager are handed on as paths.
class FileListView final : public QTableView {
    Q_OBJECT

public:
    static constexpr int number_column_width = 30;
    // The mime type of an item dragged inside the list; the data is its row in decimal.
    static constexpr const char* row_mime_type = "application/x-folionic-list-row";

    explicit FileListView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    // The row a drop at `position` (viewport coordinates) goes to: the row 10 pixels below the
    // point, or the row count when that hits no row.
    int drop_row(QPoint position) const;

    bool is_dragging() const noexcept { return dragging_; }

signals:
    // An item was dragged from row `from` and dropped on row `to` of this list.
    void move_requested(int from, int to);
    // Local files were dropped from outside, in the order of the drop.
    void files_dropped(const std::vector<std::string>& paths);

protected:
    void startDrag(Qt::DropActions supported_actions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool accepts(const QDropEvent* event) const;

    bool dragging_ = false;
};

} // namespace ui
