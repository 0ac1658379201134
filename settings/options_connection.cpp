#include "settings/options_connection.hpp"

#include "tallowray/itallowray.hpp"

#include <cstdint>
#include <limits>

namespace settings {

using com::HRESULT;
using tallowray::ITallowray;

namespace {

com::Bstr to_bstr(const QString& text) {
    const std::u16string_view units(reinterpret_cast<const char16_t*>(text.utf16()),
                                    static_cast<std::size_t>(text.size()));
    com::Bstr result = com::Bstr::attach(com::alloc_bstr(units));
    if (!result.get() && !text.isEmpty())
        throw std::bad_alloc();
    return result;
}

QString from_bstr(const com::Bstr& text) {
    const std::u16string_view units = text.view();
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
}

template <class T> int get_value(ITallowray& options, HRESULT (ITallowray::*get)(T*)) {
    T value{};
    if (com::failed((options.*get)(&value)))
        return 0;
    return static_cast<int>(value);
}

template <class T> bool put_value(ITallowray& options, HRESULT (ITallowray::*put)(T), int value) {
    if constexpr (std::is_same_v<T, std::int16_t>) {
        if (value < std::numeric_limits<std::int16_t>::min() ||
            value > std::numeric_limits<std::int16_t>::max())
            return false;
    }
    return com::succeeded((options.*put)(static_cast<T>(value)));
}

bool fits_index(int index) {
    return index >= std::numeric_limits<std::int16_t>::min() &&
           index <= std::numeric_limits<std::int16_t>::max();
}

} // namespace

int OptionsConnection::number(NumberOption option) const {
    switch (option) {
    case NumberOption::Compression:
        return get_value(options_, &ITallowray::get_Compression);
    case NumberOption::Layout:
        return get_value(options_, &ITallowray::get_Layout);
    case NumberOption::Version:
        return get_value(options_, &ITallowray::get_Version);
    case NumberOption::Mode:
        return get_value(options_, &ITallowray::get_Mode);
    case NumberOption::KeyLength:
        return get_value(options_, &ITallowray::get_KeyLength);
    case NumberOption::BWImageCompression:
        return get_value(options_, &ITallowray::get_BWImageCompression);
    case NumberOption::ColorImageCompression:
        return get_value(options_, &ITallowray::get_ColorImageCompression);
    case NumberOption::PdfProtectionEnabled:
        return get_value(options_, &ITallowray::get_PdfProtectionEnabled);
    case NumberOption::EnableCopyInformation:
        return get_value(options_, &ITallowray::get_EnableCopyInformation);
    case NumberOption::EnableModifyAnnotation:
        return get_value(options_, &ITallowray::get_EnableModifyAnnotation);
    case NumberOption::EnableModifyStructure:
        return get_value(options_, &ITallowray::get_EnableModifyStructure);
    case NumberOption::EnablePrinting:
        return get_value(options_, &ITallowray::get_EnablePrinting);
    case NumberOption::URL_Autodetection:
        return get_value(options_, &ITallowray::get_URL_Autodetection);
    case NumberOption::UseBookmarks:
        return get_value(options_, &ITallowray::get_UseBookmarks);
    case NumberOption::JPEG_COMPRESSION:
        return get_value(options_, &ITallowray::get_JPEG_COMPRESSION);
    case NumberOption::TIFF_COLORMODE:
        return get_value(options_, &ITallowray::get_TIFF_COLORMODE);
    case NumberOption::TIFF_MULTIPAGE:
        return get_value(options_, &ITallowray::get_TIFF_MULTIPAGE);
    case NumberOption::BMP_COLORMODE:
        return get_value(options_, &ITallowray::get_BMP_COLORMODE);
    case NumberOption::PNG_COLORMODE:
        return get_value(options_, &ITallowray::get_PNG_COLORMODE);
    case NumberOption::JPEG_GRAYSCALE:
        return get_value(options_, &ITallowray::get_JPEG_GRAYSCALE);
    }
    return 0;
}

bool OptionsConnection::set_number(NumberOption option, int value) {
    switch (option) {
    case NumberOption::Compression:
        return put_value(options_, &ITallowray::put_Compression, value);
    case NumberOption::Layout:
        return put_value(options_, &ITallowray::put_Layout, value);
    case NumberOption::Version:
        return put_value(options_, &ITallowray::put_Version, value);
    case NumberOption::Mode:
        return put_value(options_, &ITallowray::put_Mode, value);
    case NumberOption::KeyLength:
        return put_value(options_, &ITallowray::put_KeyLength, value);
    case NumberOption::BWImageCompression:
        return put_value(options_, &ITallowray::put_BWImageCompression, value);
    case NumberOption::ColorImageCompression:
        return put_value(options_, &ITallowray::put_ColorImageCompression, value);
    case NumberOption::PdfProtectionEnabled:
        return put_value(options_, &ITallowray::put_PdfProtectionEnabled, value);
    case NumberOption::EnableCopyInformation:
        return put_value(options_, &ITallowray::put_EnableCopyInformation, value);
    case NumberOption::EnableModifyAnnotation:
        return put_value(options_, &ITallowray::put_EnableModifyAnnotation, value);
    case NumberOption::EnableModifyStructure:
        return put_value(options_, &ITallowray::put_EnableModifyStructure, value);
    case NumberOption::EnablePrinting:
        return put_value(options_, &ITallowray::put_EnablePrinting, value);
    case NumberOption::URL_Autodetection:
        return put_value(options_, &ITallowray::put_URL_Autodetection, value);
    case NumberOption::UseBookmarks:
        return put_value(options_, &ITallowray::put_UseBookmarks, value);
    case NumberOption::JPEG_COMPRESSION:
        return put_value(options_, &ITallowray::put_JPEG_COMPRESSION, value);
    case NumberOption::TIFF_COLORMODE:
        return put_value(options_, &ITallowray::put_TIFF_COLORMODE, value);
    case NumberOption::TIFF_MULTIPAGE:
        return put_value(options_, &ITallowray::put_TIFF_MULTIPAGE, value);
    case NumberOption::BMP_COLORMODE:
        return put_value(options_, &ITallowray::put_BMP_COLORMODE, value);
    case NumberOption::PNG_COLORMODE:
        return put_value(options_, &ITallowray::put_PNG_COLORMODE, value);
    case NumberOption::JPEG_GRAYSCALE:
        return put_value(options_, &ITallowray::put_JPEG_GRAYSCALE, value);
    }
    return false;
}

QString OptionsConnection::text(TextOption option) const {
    com::Bstr value;
    HRESULT hr = com::E_INVALIDARG;
    switch (option) {
    case TextOption::UserPassword:
        hr = options_.get_UserPassword(value.out());
        break;
    case TextOption::OwnerPassword:
        hr = options_.get_OwnerPassword(value.out());
        break;
    case TextOption::Title:
        hr = options_.get_Title(value.out());
        break;
    case TextOption::Author:
        hr = options_.get_Author(value.out());
        break;
    case TextOption::Subject:
        hr = options_.get_Subject(value.out());
        break;
    case TextOption::Keywords:
        hr = options_.get_Keywords(value.out());
        break;
    }
    return com::succeeded(hr) ? from_bstr(value) : QString();
}

bool OptionsConnection::set_text(TextOption option, const QString& value) {
    const com::Bstr text = to_bstr(value);
    switch (option) {
    case TextOption::UserPassword:
        return com::succeeded(options_.put_UserPassword(text.get()));
    case TextOption::OwnerPassword:
        return com::succeeded(options_.put_OwnerPassword(text.get()));
    case TextOption::Title:
        return com::succeeded(options_.put_Title(text.get()));
    case TextOption::Author:
        return com::succeeded(options_.put_Author(text.get()));
    case TextOption::Subject:
        return com::succeeded(options_.put_Subject(text.get()));
    case TextOption::Keywords:
        return com::succeeded(options_.put_Keywords(text.get()));
    }
    return false;
}

int OptionsConnection::profiles_count() const {
    std::int16_t count = 0;
    if (com::failed(options_.GetProfilesCount(&count)))
        return 0;
    return count;
}

QString OptionsConnection::profile_name(int index) const {
    com::Bstr name;
    if (!fits_index(index) ||
        com::failed(options_.GetProfileName(static_cast<std::int16_t>(index), name.out())))
        return QString();
    return from_bstr(name);
}

int OptionsConnection::actual() const {
    std::int16_t index = 0;
    if (com::failed(options_.GetActual(&index)))
        return 0;
    return index;
}

bool OptionsConnection::set_actual(int index) {
    return fits_index(index) &&
           com::succeeded(options_.SetActual(static_cast<std::int16_t>(index)));
}

bool OptionsConnection::profile_name_exists(const QString& name) const {
    com::Bstr text = to_bstr(name);
    std::int32_t exists = 0;
    if (com::failed(options_.IsProfileNameExist(text.by_ref(), &exists)))
        return false;
    return exists != 0;
}

bool OptionsConnection::options_exist() const {
    std::int32_t exists = 0;
    if (com::failed(options_.IsOptionsExist(&exists)))
        return false;
    return exists != 0;
}

bool OptionsConnection::add_profile(const QString& name) {
    com::Bstr text = to_bstr(name);
    return com::succeeded(options_.AddProfile(text.by_ref()));
}

bool OptionsConnection::update_profile() { return com::succeeded(options_.UpdateProfile()); }

bool OptionsConnection::remove_profile(int index) {
    return fits_index(index) &&
           com::succeeded(options_.RemoveProfile(static_cast<std::int16_t>(index)));
}

} // namespace settings
