/*
 * Shows the list and turns drags into requests, without changing the model itself. A row dragged
 * inside the view carries its row number in a private format and ends in move_requested; files
 * dropped from elsewhere arrive as a URI list, are decoded to local paths and end in
 * files_dropped. Both kinds pass the same accepts test on entering, moving and dropping. The
 * receiver of the signals has to carry out the change.
 */
#include "converter/ui/file_list_view.hpp"

#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>

namespace ui {

namespace {

constexpr const char* uri_list_type = "text/uri-list";
constexpr int drop_offset = 10; // the drop point counts this far below the cursor

// Folds ASCII capitals in `text` alone, so `prefix` must be given in lower case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

std::vector<std::string> local_paths_from_uri_list(const QByteArray& uri_list) {
    std::vector<std::string> paths;
    for (QByteArray line : uri_list.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const std::string_view uri(line.constData(), static_cast<std::size_t>(line.size()));
        if (!starts_with_ignoring_case(uri, "file:"))
            continue;
        std::string_view rest = uri.substr(5);
        if (rest.substr(0, 2) == "//") {
            rest.remove_prefix(2);
            const std::size_t slash = rest.find('/');
            if (slash == std::string_view::npos)
                continue;
            const std::string_view host = rest.substr(0, slash);
            // The length test turns the prefix match into a full match, so "localhost.example" is
            // refused.
            if (!host.empty() &&
                !(host.size() == 9 && starts_with_ignoring_case(host, "localhost")))
                continue;
            rest.remove_prefix(slash);
        }
        if (rest.empty() || rest.front() != '/')
            continue;
        // Query and fragment are not part of a file path.
        rest = rest.substr(0, rest.find_first_of("?#"));
        // Decoded after the cut above, so that an encoded "%3F" or "%23" stays in the file name as
        // "?" or "#".
        const QByteArray path = QByteArray::fromPercentEncoding(
            QByteArray(rest.data(), static_cast<qsizetype>(rest.size())));
        // A decoded "%00" would end the path early in system calls that take C strings, and so
        // name another file.
        if (path.contains('\0'))
            continue;
        paths.emplace_back(path.constData(), static_cast<std::size_t>(path.size()));
    }
    return paths;
}

FileListView::FileListView(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(true);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);
    verticalHeader()->hide();
    // Equal rows: the view never measures a row, however long the list.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setStretchLastSection(true);

    // The selection stays as visible when the list loses the focus.
    QPalette colours = palette();
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    setPalette(colours);
}

// The column widths are set here and not in the constructor because the header has no sections
// until a model brings its columns.
void FileListView::setModel(QAbstractItemModel* model) {
    QTableView::setModel(model);
    horizontalHeader()->setMinimumSectionSize(number_column_width);
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    horizontalHeader()->resizeSection(0, number_column_width);
    horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
}

// With the cursor at y 15, the row at y 25 is taken. Below the last row the result is the row
// count, which FileList::move_item understands as "to the end".
int FileListView::drop_row(QPoint position) const {
    const int row = rowAt(position.y() + drop_offset);
    return row >= 0 ? row : (model() ? model()->rowCount() : 0);
}

// Replaces Qt's own drag, which would remove the selected rows after a move. Just the current row
// is dragged, even when several are selected, and the result of exec is ignored because dropEvent
// has already asked for the move.
void FileListView::startDrag(Qt::DropActions) {
    const QModelIndex pressed = currentIndex();
    if (!pressed.isValid())
        return;
    const int from = pressed.row();

    auto* data = new QMimeData;
    data->setData(row_mime_type, QByteArray::number(from));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);

    // The drag image: the dragged row as the list draws it.
    QRect row_rect = visualRect(model()->index(from, 0))
                         .united(visualRect(model()->index(from, model()->columnCount() - 1)));
    // Cut to the visible part, as a row may reach beyond the viewport.
    row_rect = row_rect.intersected(viewport()->rect());
    if (!row_rect.isEmpty()) {
        QPixmap image = viewport()->grab(row_rect);
        drag->setPixmap(image);
        drag->setHotSpot(QPoint(8, 8));
    }
    // exec returns when the drag is over, so the flag is true throughout, including while this
    // view handles its own drop.
    dragging_ = true;
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    dragging_ = false;
}

// A row number means something in its own list alone, so a row dragged from another view is
// refused.
bool FileListView::accepts(const QDropEvent* event) const {
    const QMimeData* data = event->mimeData();
    if (data->hasFormat(row_mime_type))
        return event->source() == this;
    return data->hasFormat(uri_list_type);
}

void FileListView::dragEnterEvent(QDragEnterEvent* event) {
    if (accepts(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileListView::dragMoveEvent(QDragMoveEvent* event) {
    if (accepts(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileListView::dropEvent(QDropEvent* event) {
    if (!accepts(event)) {
        event->ignore();
        return;
    }
    const QMimeData* data = event->mimeData();
    if (data->hasFormat(row_mime_type)) {
        bool ok = false;
        const int from = data->data(row_mime_type).toInt(&ok);
        event->setDropAction(Qt::MoveAction);
        event->accept();
        // The target may equal the source or be the row count; both go out unchanged, and the
        // receiver decides whether anything moves.
        if (ok)
            emit move_requested(from, drop_row(event->position().toPoint()));
        return;
    }
    // Reporting a copy tells the source program to keep its files; after a move it might delete
    // them.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    const std::vector<std::string> paths = local_paths_from_uri_list(data->data(uri_list_type));
    if (!paths.empty())
        emit files_dropped(paths);
}

} // namespace ui
