#pragma once

#include <QWidget>

namespace settings {

class OptionsConnection;

// One page of the settings dialog. The options object is the only place where the values
// live: `load` reads them into the controls, `store` writes the controls into the object.
// Pages that write through emit `options_changed` after every store that a user change
// caused; the others store only when the dialog asks at OK.
class SettingsPage : public QWidget {
    Q_OBJECT

public:
    SettingsPage(OptionsConnection& options, QWidget* parent)
        : QWidget(parent), options_(options) {}

    virtual void load() = 0;
    virtual void store() = 0;

signals:
    void options_changed();

protected:
    OptionsConnection& options_;
};

} // namespace settings
