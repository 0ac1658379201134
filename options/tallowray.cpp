#include "options/tallowray.hpp"

#include "options/password_cipher.hpp"
#include "platform/com/trap_errors.hpp"

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <string>

namespace tallowray {

namespace {

using com::E_INVALIDARG;
using com::E_NOINTERFACE;
using com::E_POINTER;
using com::S_OK;
using com::trap_errors;

std::atomic<int> objects_alive{0};

template <class T> HRESULT get_value(T* out, T value) {
    if (!out)
        return E_POINTER;
    *out = value;
    return S_OK;
}

template <class Enum> HRESULT get_enum(Enum* out, std::int32_t value) {
    return get_value(out, static_cast<Enum>(value));
}

// An enumeration's put: values from `low` to `high` are taken.
template <class Enum>
HRESULT put_enum(std::int32_t& field, Enum value, std::int32_t low, std::int32_t high) {
    const auto number = static_cast<std::int32_t>(value);
    if (number < low || number > high)
        return E_INVALIDARG;
    field = number;
    return S_OK;
}

HRESULT get_text(BSTR* out, const std::string& text) {
    if (!out)
        return E_POINTER;
    return trap_errors([&] {
        *out = nullptr;
        *out = com::bstr_from_utf8(text);
        return S_OK;
    });
}

// Texts end at their first zero character, as 8-bit texts do.
std::string text_of(const char16_t* text) {
    std::string utf8 = com::utf8_from_bstr(text);
    utf8.resize(std::min(utf8.size(), utf8.find('\0')));
    return utf8;
}

HRESULT put_text(std::string& field, BSTR value) {
    return trap_errors([&] {
        field = text_of(value);
        return S_OK;
    });
}

HRESULT put_short_range(std::int16_t& field, std::int16_t value, std::int16_t low,
                        std::int16_t high) {
    if (value < low || value > high)
        return E_INVALIDARG;
    field = value;
    return S_OK;
}

HRESULT put_colour_mode(std::int16_t& field, std::int16_t value) {
    if (std::find(std::begin(colour_modes), std::end(colour_modes), value) ==
        std::end(colour_modes))
        return E_INVALIDARG;
    field = value;
    return S_OK;
}

HRESULT put_flag(std::int32_t& field, std::int32_t value) {
    field = value;
    return S_OK;
}

} // namespace

Tallowray::Tallowray()
    : store_(ProfileStore::file_in_working_directory(), configured_password_key()),
      contents_(store_.open()),
      current_(contents_.profiles[static_cast<std::size_t>(contents_.actual)].options) {
    ++objects_alive;
}

Tallowray::~Tallowray() { --objects_alive; }

int Tallowray::live_objects() noexcept { return objects_alive; }

// --- IUnknown ---

HRESULT Tallowray::QueryInterface(const com::Guid& iid, void** object) {
    if (!object)
        return E_POINTER;
    if (iid == com::IUnknown::iid || iid == com::IDispatch::iid || iid == ITallowray::iid) {
        *object = static_cast<ITallowray*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

std::uint32_t Tallowray::AddRef() { return ++references_; }

std::uint32_t Tallowray::Release() {
    const std::uint32_t left = --references_;
    if (left == 0) {
        trap_errors([&] {
            store_.save(contents_);
            return S_OK;
        });
        delete this;
    }
    return left;
}

// --- Current options (profile scope) ---

HRESULT Tallowray::get_Compression(PDFCompression* value) {
    return get_enum(value, current_.compression);
}
HRESULT Tallowray::put_Compression(PDFCompression value) {
    return put_enum(current_.compression, value, 0, 1);
}
HRESULT Tallowray::get_Layout(PageLayout* value) { return get_enum(value, current_.layout); }
HRESULT Tallowray::put_Layout(PageLayout value) { return put_enum(current_.layout, value, 0, 3); }
HRESULT Tallowray::get_Version(PDFVersion* value) { return get_enum(value, current_.version); }
HRESULT Tallowray::put_Version(PDFVersion value) { return put_enum(current_.version, value, 0, 1); }
HRESULT Tallowray::get_Mode(PageMode* value) { return get_enum(value, current_.mode); }
HRESULT Tallowray::put_Mode(PageMode value) { return put_enum(current_.mode, value, 0, 3); }
HRESULT Tallowray::get_KeyLength(CryptoKeyLength* value) {
    return get_enum(value, current_.key_length);
}
HRESULT Tallowray::put_KeyLength(CryptoKeyLength value) {
    return put_enum(current_.key_length, value, 0, 1);
}
HRESULT Tallowray::get_BWImageCompression(BWCompression* value) {
    return get_enum(value, current_.bw_image_compression);
}
HRESULT Tallowray::put_BWImageCompression(BWCompression value) {
    return put_enum(current_.bw_image_compression, value, 2, 4);
}
HRESULT Tallowray::get_ColorImageCompression(ColorCompression* value) {
    return get_enum(value, current_.color_image_compression);
}
HRESULT Tallowray::put_ColorImageCompression(ColorCompression value) {
    return put_enum(current_.color_image_compression, value, 0, 1);
}
HRESULT Tallowray::get_PdfProtectionEnabled(std::int32_t* value) {
    return get_value(value, current_.pdf_protection_enabled);
}
HRESULT Tallowray::put_PdfProtectionEnabled(std::int32_t value) {
    return put_flag(current_.pdf_protection_enabled, value);
}
HRESULT Tallowray::get_EnableCopyInformation(std::int32_t* value) {
    return get_value(value, current_.enable_copy_information);
}
HRESULT Tallowray::put_EnableCopyInformation(std::int32_t value) {
    return put_flag(current_.enable_copy_information, value);
}
HRESULT Tallowray::get_EnableModifyAnnotation(std::int32_t* value) {
    return get_value(value, current_.enable_modify_annotation);
}
HRESULT Tallowray::put_EnableModifyAnnotation(std::int32_t value) {
    return put_flag(current_.enable_modify_annotation, value);
}
HRESULT Tallowray::get_EnableModifyStructure(std::int32_t* value) {
    return get_value(value, current_.enable_modify_structure);
}
HRESULT Tallowray::put_EnableModifyStructure(std::int32_t value) {
    return put_flag(current_.enable_modify_structure, value);
}
HRESULT Tallowray::get_EnablePrinting(std::int32_t* value) {
    return get_value(value, current_.enable_printing);
}
HRESULT Tallowray::put_EnablePrinting(std::int32_t value) {
    return put_flag(current_.enable_printing, value);
}
HRESULT Tallowray::get_URL_Autodetection(std::int32_t* value) {
    return get_value(value, current_.url_autodetection);
}
HRESULT Tallowray::put_URL_Autodetection(std::int32_t value) {
    return put_flag(current_.url_autodetection, value);
}
HRESULT Tallowray::get_UseBookmarks(std::int32_t* value) {
    return get_value(value, current_.use_bookmarks);
}
HRESULT Tallowray::put_UseBookmarks(std::int32_t value) {
    return put_flag(current_.use_bookmarks, value);
}
HRESULT Tallowray::get_UserPassword(BSTR* value) { return get_text(value, current_.user_password); }
HRESULT Tallowray::put_UserPassword(BSTR value) { return put_text(current_.user_password, value); }
HRESULT Tallowray::get_OwnerPassword(BSTR* value) {
    return get_text(value, current_.owner_password);
}
HRESULT Tallowray::put_OwnerPassword(BSTR value) {
    return put_text(current_.owner_password, value);
}
HRESULT Tallowray::get_Title(BSTR* value) { return get_text(value, current_.title); }
HRESULT Tallowray::put_Title(BSTR value) { return put_text(current_.title, value); }
HRESULT Tallowray::get_Author(BSTR* value) { return get_text(value, current_.author); }
HRESULT Tallowray::put_Author(BSTR value) { return put_text(current_.author, value); }
HRESULT Tallowray::get_Subject(BSTR* value) { return get_text(value, current_.subject); }
HRESULT Tallowray::put_Subject(BSTR value) { return put_text(current_.subject, value); }
HRESULT Tallowray::get_Keywords(BSTR* value) { return get_text(value, current_.keywords); }
HRESULT Tallowray::put_Keywords(BSTR value) { return put_text(current_.keywords, value); }

// --- Store-wide settings ---

HRESULT Tallowray::get_TargetFile(BSTR* value) {
    return get_text(value, contents_.printer.target_file);
}
HRESULT Tallowray::put_TargetFile(BSTR value) {
    return put_text(contents_.printer.target_file, value);
}
HRESULT Tallowray::get_TargetDir(BSTR* value) {
    return get_text(value, contents_.printer.target_dir);
}
HRESULT Tallowray::put_TargetDir(BSTR value) {
    return put_text(contents_.printer.target_dir, value);
}
HRESULT Tallowray::get_ShowErrorMessages(std::int32_t* value) {
    return get_value(value, contents_.printer.show_error_messages);
}
HRESULT Tallowray::put_ShowErrorMessages(std::int32_t value) {
    return put_flag(contents_.printer.show_error_messages, value);
}
HRESULT Tallowray::get_SilentMode(std::int32_t* value) {
    return get_value(value, contents_.printer.silent_mode);
}
HRESULT Tallowray::put_SilentMode(std::int32_t value) {
    return put_flag(contents_.printer.silent_mode, value);
}
HRESULT Tallowray::get_CreateDirectoryIfNotExist(std::int32_t* value) {
    return get_value(value, contents_.printer.create_directory_if_not_exist);
}
HRESULT Tallowray::put_CreateDirectoryIfNotExist(std::int32_t value) {
    return put_flag(contents_.printer.create_directory_if_not_exist, value);
}
HRESULT Tallowray::get_OverwriteFileIfExist(std::int32_t* value) {
    return get_value(value, contents_.printer.overwrite_file_if_exist);
}
HRESULT Tallowray::put_OverwriteFileIfExist(std::int32_t value) {
    return put_flag(contents_.printer.overwrite_file_if_exist, value);
}
HRESULT Tallowray::get_UsingTargetFile(std::int32_t* value) {
    return get_value(value, contents_.printer.using_target_file);
}
HRESULT Tallowray::put_UsingTargetFile(std::int32_t value) {
    return put_flag(contents_.printer.using_target_file, value);
}
HRESULT Tallowray::get_JPEG_COMPRESSION(std::int16_t* value) {
    return get_value(value, contents_.raster.jpeg_compression);
}
HRESULT Tallowray::put_JPEG_COMPRESSION(std::int16_t value) {
    return put_short_range(contents_.raster.jpeg_compression, value, 0, 255);
}
HRESULT Tallowray::get_TIFF_COLORMODE(std::int16_t* value) {
    return get_value(value, contents_.raster.tiff_colormode);
}
HRESULT Tallowray::put_TIFF_COLORMODE(std::int16_t value) {
    return put_colour_mode(contents_.raster.tiff_colormode, value);
}
HRESULT Tallowray::get_TIFF_MULTIPAGE(std::int32_t* value) {
    return get_value(value, contents_.raster.tiff_multipage);
}
HRESULT Tallowray::put_TIFF_MULTIPAGE(std::int32_t value) {
    return put_flag(contents_.raster.tiff_multipage, value);
}
HRESULT Tallowray::get_BMP_COLORMODE(std::int16_t* value) {
    return get_value(value, contents_.raster.bmp_colormode);
}
HRESULT Tallowray::put_BMP_COLORMODE(std::int16_t value) {
    return put_colour_mode(contents_.raster.bmp_colormode, value);
}
HRESULT Tallowray::get_PNG_COLORMODE(std::int16_t* value) {
    return get_value(value, contents_.raster.png_colormode);
}
HRESULT Tallowray::put_PNG_COLORMODE(std::int16_t value) {
    return put_colour_mode(contents_.raster.png_colormode, value);
}
HRESULT Tallowray::get_JPEG_GRAYSCALE(std::int32_t* value) {
    return get_value(value, contents_.raster.jpeg_grayscale);
}
HRESULT Tallowray::put_JPEG_GRAYSCALE(std::int32_t value) {
    return put_flag(contents_.raster.jpeg_grayscale, value);
}

// --- Profiles ---

int Tallowray::find_profile(const std::string& name) const {
    const auto& profiles = contents_.profiles;
    const auto found = std::find_if(profiles.begin(), profiles.end(),
                                    [&](const OptionProfile& p) { return p.name == name; });
    return found == profiles.end() ? -1 : static_cast<int>(found - profiles.begin());
}

HRESULT Tallowray::SaveData() {
    return trap_errors([&] {
        store_.save(contents_);
        return S_OK;
    });
}

HRESULT Tallowray::GetProfileName(std::int16_t profile, BSTR* name) {
    if (!name)
        return E_POINTER;
    if (profile < 0 || profile >= profile_count())
        return E_INVALIDARG;
    return get_text(name, contents_.profiles[static_cast<std::size_t>(profile)].name);
}

HRESULT Tallowray::AddProfile(BSTR* name) {
    if (!name)
        return E_POINTER;
    return trap_errors([&] {
        std::string text = text_of(*name);
        if (find_profile(text) >= 0 || profile_count() >= ProfileStore::max_profiles)
            return E_INVALIDARG;
        contents_.profiles.push_back(OptionProfile{std::move(text), current_});
        SetActual(static_cast<std::int16_t>(profile_count() - 1));
        store_.save(contents_);
        return S_OK;
    });
}

HRESULT Tallowray::GetProfilesCount(std::int16_t* count) {
    return get_value(count, static_cast<std::int16_t>(profile_count()));
}

HRESULT Tallowray::SetActual(std::int16_t actual) {
    if (actual < 0 || actual >= profile_count())
        return E_INVALIDARG;
    return trap_errors([&] {
        if (actual != contents_.actual) {
            contents_.actual = actual;
            store_.write_last_used(actual);
        }
        current_ = contents_.profiles[static_cast<std::size_t>(actual)].options;
        return S_OK;
    });
}

HRESULT Tallowray::GetActual(std::int16_t* actual) {
    return get_value(actual, static_cast<std::int16_t>(contents_.actual));
}

HRESULT Tallowray::IsProfileNameExist(BSTR* name, std::int32_t* exists) {
    if (!name || !exists)
        return E_POINTER;
    return trap_errors([&] {
        *exists = find_profile(text_of(*name)) >= 0 ? 1 : 0;
        return S_OK;
    });
}

HRESULT Tallowray::GetCurrentProfileName(BSTR* name) {
    return get_text(name, contents_.profiles[static_cast<std::size_t>(contents_.actual)].name);
}

HRESULT Tallowray::IsOptionsExist(std::int32_t* exists) {
    const auto& profiles = contents_.profiles;
    const bool found = std::any_of(profiles.begin(), profiles.end(),
                                   [&](const OptionProfile& p) { return p.options == current_; });
    return get_value(exists, found ? 1 : 0);
}

HRESULT Tallowray::RemoveProfile(std::int16_t profile) {
    if (profile == 0 || profile >= profile_count())
        return E_INVALIDARG;
    return trap_errors([&] {
        store_.remove_profile_at(contents_, profile);
        return S_OK;
    });
}

HRESULT Tallowray::RemoveProfileWithName(BSTR* name) {
    if (!name)
        return E_POINTER;
    return trap_errors([&] {
        const int index = find_profile(text_of(*name));
        if (index <= 0)
            return E_INVALIDARG;
        store_.remove_profile_at(contents_, index);
        return S_OK;
    });
}

HRESULT Tallowray::UpdateProfile() {
    return trap_errors([&] {
        contents_.profiles[static_cast<std::size_t>(contents_.actual)].options = current_;
        store_.save(contents_);
        return S_OK;
    });
}

} // namespace tallowray
