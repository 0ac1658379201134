/*
 * Builds a small fixed-size dialog without a layout: each child is placed by dialog_units from the
 * font's metrics. The link and the button then grow to their size hints where the computed box is
 * too small, and the window's size follows from the final boxes. A click on the link goes through
 * platform::shell_open.
 */
#include "converter/ui/about_box.hpp"

#include "converter/ui/dialog_units.hpp"
#include "converter/ui/program_info.hpp"
#include "platform/shell_open.hpp"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace ui {

namespace {

QIcon program_icon(const QWidget& widget) {
    const QIcon icon = QApplication::windowIcon();
    // Falls back to the style's file icon, so that the box has a picture even when the application
    // set none.
    return icon.isNull() ? widget.style()->standardIcon(QStyle::SP_FileIcon) : icon;
}

} // namespace

AboutBox::AboutBox(const QString& caption, QWidget* owner)
    : QDialog(owner), version_(new QLabel(this)), icon_(new QLabel(this)), link_(new QLabel(this)),
      ok_(new QPushButton(QStringLiteral("OK"), this)) {
    setWindowTitle(caption);
    setWindowIcon(program_icon(*this));
    const QFontMetrics metrics(font());

    version_->setText(QString::fromLatin1(program_caption));
    version_->setAlignment(Qt::AlignCenter);
    version_->setGeometry(dialog_units(metrics, 39, 10, 180, 8));

    const QRect icon_box = dialog_units(metrics, 20, 25, 20, 20);
    icon_->setPixmap(windowIcon().pixmap(std::min(icon_box.width(), icon_box.height())));
    icon_->setGeometry(icon_box);

    const QString address = QString::fromLatin1(web_site_address);
    link_->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(address.toHtmlEscaped()));
    link_->setTextFormat(Qt::RichText);
    link_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // QLabel emits linkActivated only while it does not open links itself; the handler below
    // depends on this.
    link_->setOpenExternalLinks(false);
    link_->setCursor(Qt::PointingHandCursor);
    QRect link_box = dialog_units(metrics, 97, 40, 62, 8);
    // The address is longer than the original's; the link keeps its centre and its text.
    const int wanted = link_->sizeHint().width();
    // Widens the box evenly to both sides, the odd pixel going right: with 101 wanted and 80
    // given, the left edge moves by 10 and the right by 11.
    if (wanted > link_box.width())
        link_box.adjust(-(wanted - link_box.width()) / 2, 0, (wanted - link_box.width() + 1) / 2,
                        0);
    link_box.setHeight(std::max(link_box.height(), link_->sizeHint().height()));
    link_->setGeometry(link_box);
    connect(link_, &QLabel::linkActivated, this,
            [](const QString& target) { platform::shell_open(target.toStdString()); });

    QRect button = dialog_units(metrics, 103, 55, 50, 14);
    button.setHeight(std::max(button.height(), ok_->sizeHint().height()));
    ok_->setGeometry(button);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

    const QRect whole = dialog_units(metrics, 0, 0, 232, 74);
    // Measured from the adjusted boxes, so a widened link or a taller button still fits inside the
    // window.
    setFixedSize(std::max(whole.width(), link_box.right() + 8),
                 std::max(whole.height(), button.bottom() + 6));
}

void show_about_box(const QString& caption, QWidget* owner) {
    AboutBox box(caption, owner);
    // Blocks until the dialog is closed, which is why the box can live on the stack.
    box.exec();
}

} // namespace ui
