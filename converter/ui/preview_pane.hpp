#pragma once

#include "converter/ui/picture_view.hpp"
#include "converter/ui/window_messages.hpp"

#include <QWidget>

#include <memory>
#include <string>

namespace ui {

class PreviewLoader;

// The preview below the file list: a PictureView over its whole area that shows the picture
// of a file. Pictures are decoded on a thread of the pane's own, scaled to the pane's size, so
// a large or slow file never holds up the window; only the latest request counts, and a
// picture that arrives after a newer request (or after `clear`) is dropped. A file that cannot
// be shown leaves the pane empty with its notice.
//
// Messages posted to `handle()`: UM_PREVIEW_SHOW (lParam: a new std::string path, taken over)
// and UM_PREVIEW_CLEAR.
class PreviewPane final : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPane(QWidget* parent = nullptr);
    ~PreviewPane() override;

    platform::WindowHandle handle() const noexcept { return target_.handle(); }
    PictureView& view() noexcept { return *view_; }

    // Starts loading `path`; the current picture is released at once.
    void show_picture(const std::string& path);
    // Releases the picture; a load still under way is dropped.
    void clear();
    // The notice shown while the pane has no picture.
    void set_notice(const QString& text) { view_->set_notice(text); }

    // True while a requested picture has not arrived yet.
    bool loading() const noexcept { return loading_; }
    const std::string& path() const noexcept { return path_; }

    static constexpr std::uint32_t um_preview_show = 0xA266;
    static constexpr std::uint32_t um_preview_clear = 0xA277;

signals:
    // The requested picture arrived (shown) or could not be read (`shown` false).
    void picture_ready(bool shown);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void request(const std::string& path);

    PictureView* view_;
    WindowMessageTarget target_;
    std::shared_ptr<PreviewLoader> loader_;
    std::uint64_t generation_ = 0;
    std::string path_;
    bool loading_ = false;
    QSize decoded_for_; // the bound the shown picture was decoded for
};

} // namespace ui
