#pragma once

#include <QString>

namespace tallowray {
class ITallowray;
}

namespace settings {

// The numeric properties of the options object that the settings manager edits. Flags are
// numbers too (1 or 0 when the dialog writes them).
enum class NumberOption {
    Compression,
    Layout,
    Version,
    Mode,
    KeyLength,
    BWImageCompression,
    ColorImageCompression,
    PdfProtectionEnabled,
    EnableCopyInformation,
    EnableModifyAnnotation,
    EnableModifyStructure,
    EnablePrinting,
    URL_Autodetection,
    UseBookmarks,
    JPEG_COMPRESSION,
    TIFF_COLORMODE,
    TIFF_MULTIPAGE,
    BMP_COLORMODE,
    PNG_COLORMODE,
    JPEG_GRAYSCALE,
};

enum class TextOption { UserPassword, OwnerPassword, Title, Author, Subject, Keywords };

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

    int number(NumberOption option) const;
    bool set_number(NumberOption option, int value);
    QString text(TextOption option) const;
    bool set_text(TextOption option, const QString& value);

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
