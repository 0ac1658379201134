/*
 * Sets up Qt's own folder dialog with one extra check box, and gives the caller the box's state
 * and the chosen folder as bytes.
 */
#include "converter/ui/folder_browser.hpp"

#include <QCheckBox>
#include <QFile>
#include <QGridLayout>

namespace ui {

FolderBrowser::FolderBrowser(QWidget* parent) : QFileDialog(parent) {
    // The check box lives in the dialog itself, so the browser is Qt's own, not the desktop's.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::ShowDirsOnly, true);
    setFileMode(QFileDialog::Directory);
    setAcceptMode(QFileDialog::AcceptOpen);
    setWindowTitle(QString::fromUtf8(caption));

    include_ = new QCheckBox(QString::fromUtf8(check_text), this);
    include_->setChecked(false);
    include_->setToolTip(QString::fromUtf8(check_help));
    include_->setWhatsThis(QString::fromUtf8(check_help));
    // A new row below the existing ones, spanning every column, keeps the dialog's own widgets in
    // place. Without a grid layout the box remains a child of the dialog but gets no place in a
    // layout.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(include_, grid->rowCount(), 0, 1, grid->columnCount());
}

bool FolderBrowser::include_subfolders() const { return include_->isChecked(); }

std::string FolderBrowser::chosen_folder() const {
    const QStringList files = selectedFiles();
    if (files.isEmpty() || files.front().isEmpty())
        return {};
    const QByteArray path = QFile::encodeName(files.front());
    return std::string(path.constData(), static_cast<std::size_t>(path.size()));
}

} // namespace ui
