#include "converter/ui/preview_pane.hpp"

#include "converter/ui/picture_loader.hpp"

#include <QScreen>
#include <QVBoxLayout>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace ui {

namespace {

std::uint32_t um_preview_loaded() {
    static const std::uint32_t id = platform::register_window_message("Folionic.PreviewLoaded");
    return id;
}

// What a load hands back; UM_PREVIEW_LOADED carries the request's generation in wParam.
struct LoadResult {
    std::optional<PreviewPicture> picture;
};

} // namespace

// The pane's decoding thread. Holds at most one waiting request (a newer one replaces it) and
// tells the pane of every result; the last result waits here until the pane takes it, so one
// whose message is never handled (the pane went first) goes with the loader. The pane lets go
// of it without waiting: the thread finishes the decode under way, finds itself stopped and
// ends.
class PreviewLoader : public std::enable_shared_from_this<PreviewLoader> {
public:
    struct Request {
        std::string path;
        QSize bound;
        double dpi = 96;
        std::uint64_t generation = 0;
    };

    explicit PreviewLoader(platform::WindowHandle pane) : pane_(pane) {}

    void start() {
        std::thread([self = shared_from_this()] { self->run(); }).detach();
    }
    void post(Request request) {
        {
            std::lock_guard guard(lock_);
            pending_ = std::move(request);
        }
        wake_.notify_one();
    }
    void stop() {
        {
            std::lock_guard guard(lock_);
            stopped_ = true;
            pending_.reset();
        }
        wake_.notify_one();
    }
    // The result of request `generation`, if it is the last one made and not yet taken.
    std::optional<LoadResult> take(std::uint64_t generation) {
        std::lock_guard guard(lock_);
        if (!done_ || done_->first != generation)
            return std::nullopt;
        LoadResult result = std::move(done_->second);
        done_.reset();
        return result;
    }

private:
    void run() {
        for (;;) {
            Request request;
            {
                std::unique_lock guard(lock_);
                wake_.wait(guard, [&] { return stopped_ || pending_.has_value(); });
                if (stopped_)
                    return;
                request = std::move(*pending_);
                pending_.reset();
            }
            LoadResult result;
            try {
                result.picture = load_preview_picture(request.path, request.bound, request.dpi);
            } catch (const std::exception&) {
                // Out of memory or a decoder's failure: no picture.
            }
            {
                std::lock_guard guard(lock_);
                done_.emplace(request.generation, std::move(result));
            }
            platform::post_message(pane_, um_preview_loaded(), request.generation, 0);
        }
    }

    const platform::WindowHandle pane_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::optional<Request> pending_;
    std::optional<std::pair<std::uint64_t, LoadResult>> done_;
    bool stopped_ = false;
};

PreviewPane::PreviewPane(QWidget* parent)
    : QWidget(parent), view_(new PictureView(this)), target_(*this),
      loader_(std::make_shared<PreviewLoader>(target_.handle())) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    loader_->start();
}

PreviewPane::~PreviewPane() { loader_->stop(); }

void PreviewPane::show_picture(const std::string& path) {
    view_->clear_picture();
    path_ = path;
    request(path);
}

void PreviewPane::request(const std::string& path) {
    loading_ = true;
    decoded_for_ = view_->size().expandedTo(QSize(1, 1));
    const QScreen* screen = this->screen();
    loader_->post(
        {path, decoded_for_, screen ? screen->logicalDotsPerInchX() : 96.0, ++generation_});
}

void PreviewPane::clear() {
    ++generation_; // whatever is still under way is stale now
    loading_ = false;
    path_.clear();
    view_->clear_picture();
}

void PreviewPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Grown beyond what the picture was decoded for: decode again for the new size. The
    // shown picture stays (stretched) until the sharper one arrives.
    if (!path_.empty() && view_->has_picture() && !loading_) {
        const QSize now = view_->size();
        const QSize full = view_->full_size();
        const bool sharper =
            (now.width() > decoded_for_.width() && decoded_for_.width() < full.width()) ||
            (now.height() > decoded_for_.height() && decoded_for_.height() < full.height());
        if (sharper)
            request(path_);
    }
}

bool PreviewPane::event(QEvent* event) {
    if (event->type() != WindowMessageEvent::event_type())
        return QWidget::event(event);
    const platform::Message& message = static_cast<WindowMessageEvent*>(event)->message();
    if (message.id == um_preview_loaded()) {
        if (message.wparam != generation_)
            return true; // a newer request or a clear came after it
        std::optional<LoadResult> result = loader_->take(message.wparam);
        if (!result)
            return true;
        loading_ = false;
        if (result->picture) {
            view_->set_picture(result->picture->image, result->picture->full_size);
        } else {
            path_.clear();
            view_->clear_picture();
        }
        emit picture_ready(result->picture.has_value());
    } else if (message.id == um_preview_show) {
        std::unique_ptr<std::string> path(reinterpret_cast<std::string*>(message.lparam));
        if (path)
            show_picture(*path);
    } else if (message.id == um_preview_clear) {
        clear();
    }
    return true;
}

} // namespace ui
