#pragma once

#include "tallowray/itallowray.hpp"

#include <QString>

namespace settings {

// The properties of the options object, by name (Option::Compression, Option::Title, ...).
// Flags are numbers too (1 or 0 when the dialog writes them).
using tallowray::Option;

// The settings manager's side of the one options object it holds: typed calls with the texts
// as QString (the object's BSTRs are UTF-16, as QString is). Does not own the object.
//
// A refused call changes nothing: a refused put leaves the object's value as it was (the
// object refuses values outside a property's range, such as the position -1 of a list without
// selection), a failed get gives 0 or an empty text, and the profile methods report failure
// through their result. Nothing here shows a message; the dialog goes on with what it has.
class OptionsConnection {
public:
    explicit OptionsConnection(tallowray::ITallowray& options) : options_(options) {}

    // A number property's value; a text property gives 0 and refuses every number.
    int number(Option option) const;
    bool set_number(Option option, int value);
    // A text property's value; a number property gives an empty text and refuses every text.
    QString text(Option option) const;
    bool set_text(Option option, const QString& value);

    int profiles_count() const;
    QString profile_name(int index) const;
    int actual() const;
    bool set_actual(int index);
    bool profile_name_exists(const QString& name) const;
    bool options_exist() const;
    bool add_profile(const QString& name);
    bool update_profile();
    bool remove_profile(int index);

private:
    tallowray::ITallowray& options_;
};

} // namespace settings
