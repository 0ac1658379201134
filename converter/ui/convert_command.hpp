#pragma once

#include "converter/engine/conversion_session.hpp"
#include "converter/engine/job_file.hpp"
#include "converter/ui/window_messages.hpp"
#include "lang/text_key.hpp"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace lang {
class LanguageTexts;
}

namespace ui {

// The Convert command of the desktop window and the end of the conversion it starts.
//
// `convert` asks for the output (a save dialog for one document, a folder for one document per
// image or per folder), writes a job file of its own (engine::JobFile), reads the
// current profile's name and its bookmark flag from a new options object, and starts a
// conversion session with the progress window, then returns to the event loop. When the
// session posts UM_CONVERSION_FINISHED to `handle()`, `on_conversion_finished` clears the list
// if the user asked for that, reports what could not be converted, offers to open the result,
// and releases the session and the job file.
//
// A conversion whose progress window was cancelled sends no message; its session is released
// once it has ended, at the next conversion or with this object (which then waits for it).
class ConvertCommand final : public QObject {
    Q_OBJECT
public:
    // What the window around the command provides.
    struct Host {
        std::function<std::vector<std::string>()> files; // the list, in order
        std::function<int()> mode;                       // 0, 1 or 2
        std::function<bool()> clear_list_after;          // the "clear list" option
        std::function<void()> clear_list;
        std::string program_directory; // ends in "/"
    };

    // `form` owns the dialogs and the progress window and is this object's parent.
    ConvertCommand(QWidget& form, const lang::LanguageTexts& texts, Host host);
    ~ConvertCommand() override;

    // Where UM_CONVERSION_FINISHED is posted.
    platform::WindowHandle handle() const noexcept { return target_.handle(); }

    // The output of the last conversion and whether it is a folder of documents.
    const std::string& output_target() const noexcept { return output_; }
    bool several_documents() const noexcept { return several_; }
    // The job file of the last conversion started (a name of its own for each conversion).
    const std::string& job_path() const noexcept { return job_path_; }
    // The running conversion, or null.
    const engine::ConversionSession* session() const noexcept { return current_.session.get(); }

public slots:
    void convert();
    void on_conversion_finished();

signals:
    // A session was started (for tests and the status bar).
    void conversion_started();
    // on_conversion_finished has done its work.
    void conversion_finished();

protected:
    bool event(QEvent* event) override;

private:
    void start_conversion();
    // Asks for the output of `mode`; false when the user gave none.
    bool choose_output(int mode);
    std::optional<std::string> choose_destination_folder();
    // Releases cancelled sessions that have ended; with `wait`, all of them.
    void release_dismissed(bool wait);
    QString text(lang::TextKey key) const;

    QWidget& form_;
    const lang::LanguageTexts& texts_;
    Host host_;
    WindowMessageTarget target_;
    std::string output_;
    bool several_ = false;
    // A session with its job file; the session goes first, then the file.
    struct Conversion {
        std::unique_ptr<engine::JobFile> job;
        std::unique_ptr<engine::ConversionSession> session;
    };
    std::string job_path_;
    Conversion current_;
    std::vector<Conversion> dismissed_;
};

} // namespace ui
