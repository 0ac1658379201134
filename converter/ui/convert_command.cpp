#include "converter/ui/convert_command.hpp"

#include "converter/engine/job_file.hpp"
#include "converter/ui/file_in_use.hpp"
#include "converter/ui/gui_progress_window.hpp"
#include "converter/ui/ui_text.hpp"
#include "lang/language_texts.hpp"
#include "platform/com/apartment.hpp"
#include "platform/shell_open.hpp"
#include "tallowray/itallowray.hpp"
#include "tallowray/registration_hint.hpp"

#include <QFileDialog>
#include <QMessageBox>
#include <QWidget>

#include <filesystem>

namespace ui {

namespace {

using lang::TextKey;

// What the profile in use says, read from a new options object.
struct ProfileChoice {
    std::string name;
    bool use_bookmarks = false;
};

std::optional<ProfileChoice> read_profile_choice() {
    com::Apartment apartment;
    com::Ptr<tallowray::ITallowray> options;
    if (com::failed(tallowray::create(options)) || !options)
        return std::nullopt;
    ProfileChoice choice;
    com::Bstr name;
    if (com::succeeded(options->GetCurrentProfileName(name.out())))
        choice.name = name.utf8();
    std::int32_t bookmarks = 0;
    if (com::succeeded(options->get_UseBookmarks(&bookmarks)))
        choice.use_bookmarks = bookmarks != 0;
    return choice;
}

} // namespace

ConvertCommand::ConvertCommand(QWidget& form, const lang::LanguageTexts& texts, Host host)
    : QObject(&form), form_(form), texts_(texts), host_(std::move(host)), target_(*this) {}

ConvertCommand::~ConvertCommand() {
    // Nothing may post to us while the sessions are being taken down.
    current_ = {};
    release_dismissed(/*wait=*/true);
}

QString ConvertCommand::text(TextKey key) const { return ui_text(texts_, key); }

bool ConvertCommand::event(QEvent* event) {
    if (event->type() != WindowMessageEvent::event_type())
        return QObject::event(event);
    if (static_cast<WindowMessageEvent*>(event)->message().id == engine::um_conversion_finished())
        on_conversion_finished();
    return true;
}

void ConvertCommand::convert() {
    try {
        start_conversion();
    } catch (const std::exception& error) {
        // Nothing may leave a slot; the user learns what went wrong.
        QMessageBox::critical(&form_, text(TextKey::WARNING),
                              QStringLiteral("The conversion could not start: %1")
                                  .arg(QString::fromLocal8Bit(error.what())));
    }
}

void ConvertCommand::start_conversion() {
    release_dismissed(/*wait=*/false);
    const std::vector<std::string> files = host_.files();
    if (files.empty()) {
        QMessageBox::critical(&form_, text(TextKey::WARNING), text(TextKey::NO_FILES_TO_CONVERT));
        return;
    }
    const int mode = host_.mode();
    if (!choose_output(mode))
        return;

    // The job file: a new one of its own, removed when the conversion is released.
    auto job = std::make_unique<engine::JobFile>(files);
    job_path_ = job->path();
    const std::optional<ProfileChoice> profile = read_profile_choice();
    if (!profile) {
        QMessageBox::critical(&form_, text(TextKey::WARNING),
                              QString::fromStdString(tallowray::cannot_create_message()));
        return;
    }

    // A session still running here had its progress window cancelled: it goes on beside
    // the new one and is released when it has ended.
    if (current_.session)
        dismissed_.push_back(std::move(current_));
    current_ = {};

    engine::SessionSettings settings;
    settings.job_path = job->path();
    settings.front_end_window = handle();
    settings.working_directory = host_.program_directory;
    settings.mode = static_cast<engine::OutputMode>(mode);
    settings.output = output_;
    settings.profile_name = profile->name;
    settings.use_bookmarks = profile->use_bookmarks;
    settings.show_progress = true;
    current_.job = std::move(job);
    current_.session = std::make_unique<engine::ConversionSession>(std::move(settings),
                                                                   gui_progress_window_factory());
    if (!current_.session->start()) {
        current_ = {};
        QMessageBox::critical(&form_, text(TextKey::WARNING),
                              QStringLiteral("The conversion could not start."));
        return;
    }
    emit conversion_started();
}

bool ConvertCommand::choose_output(int mode) {
    if (mode == 0) {
        QFileDialog dialog(&form_);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("pdf"));
        dialog.setNameFilter(QStringLiteral("PDF(*.pdf)"));
        dialog.selectFile(QStringLiteral("PDF_File.pdf"));
        // The dialog asks before an existing file is overwritten (Qt's default).
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        const std::string path = dialog.selectedFiles().front().toStdString();
        if (file_in_use(path)) {
            QMessageBox::information(&form_, text(TextKey::WARNING),
                                     text(TextKey::FILE_IS_OPENED_WARNING));
            return false;
        }
        output_ = path;
        several_ = false;
        return true;
    }
    if (mode == 1 || mode == 2) {
        const std::optional<std::string> folder = choose_destination_folder();
        if (!folder)
            return false;
        output_ = *folder;
        several_ = true;
        return true;
    }
    // A mode that no radio button gives: the previous output is used again.
    return !output_.empty();
}

std::optional<std::string> ConvertCommand::choose_destination_folder() {
    // Qt's own folder dialog, which brings its button for a new folder.
    QFileDialog dialog(&form_, text(TextKey::BROWSE_FOLDER));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

void ConvertCommand::on_conversion_finished() {
    const engine::ConversionSession* session = current_.session.get();
    if (session && !session->progress_dismissed()) {
        if (host_.clear_list_after())
            host_.clear_list();
        // What failed, and why, as the engine has it.
        const std::vector<std::string> problems = session->problems();
        if (!problems.empty()) {
            QStringList lines;
            for (const std::string& line : problems)
                lines.append(QString::fromStdString(line));
            constexpr int shown = 20;
            if (lines.size() > shown) {
                const auto more = lines.size() - shown;
                lines = lines.mid(0, shown);
                lines.append(QStringLiteral("... and %1 more.").arg(more));
            }
            QMessageBox::warning(&form_, text(TextKey::WARNING), lines.join(QLatin1Char('\n')));
        }
        // Only what was written can be opened.
        std::error_code error;
        if (!output_.empty() && std::filesystem::exists(output_, error)) {
            const QString question = several_ ? text(TextKey::OPEN_PDF_DOCUMENTS_QUESTION)
                                              : text(TextKey::OPEN_PDF_DOCUMENT_QUESTION);
            if (QMessageBox::question(&form_, text(TextKey::QUESTION), question,
                                      QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
                platform::shell_open(output_);
        }
    }
    current_ = {}; // joins the worker, which has finished, then removes the job file
    emit conversion_finished();
}

void ConvertCommand::release_dismissed(bool wait) {
    std::erase_if(dismissed_,
                  [wait](const Conversion& c) { return wait || !c.session->is_running(); });
}

} // namespace ui
