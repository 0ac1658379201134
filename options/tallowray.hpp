#pragma once

#include "options/profile_store.hpp"
#include "tallowray/itallowray.hpp"

#include <atomic>
#include <cstdint>

namespace tallowray {

// The options object. It reads its store when it is made (the store of the working directory
// of that moment) and writes it back when its last reference goes. Calls come on the thread
// that made it; it holds no locks.
class Tallowray final : public ITallowray {
public:
    // Opens the store; throws only std::bad_alloc.
    Tallowray();

    // Objects alive in this process (for DllCanUnloadNow).
    static int live_objects() noexcept;

    // IUnknown
    HRESULT QueryInterface(const com::Guid& iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    // IDispatch
    HRESULT GetTypeInfoCount(unsigned* count) override;
    HRESULT GetTypeInfo(unsigned index, std::uint32_t locale, void** type_info) override;
    HRESULT GetIDsOfNames(const com::Guid& iid, const char16_t* const* names, unsigned count,
                          std::uint32_t locale, com::DISPID* ids) override;
    HRESULT Invoke(com::DISPID member, const com::Guid& iid, std::uint32_t locale,
                   std::uint16_t flags, com::DispParams* params, com::Variant* result,
                   void* exception_info, unsigned* arg_error) override;

    // ITallowray
    HRESULT get_Compression(PDFCompression* value) override;
    HRESULT put_Compression(PDFCompression value) override;
    HRESULT get_Layout(PageLayout* value) override;
    HRESULT put_Layout(PageLayout value) override;
    HRESULT get_Version(PDFVersion* value) override;
    HRESULT put_Version(PDFVersion value) override;
    HRESULT get_Mode(PageMode* value) override;
    HRESULT put_Mode(PageMode value) override;
    HRESULT get_KeyLength(CryptoKeyLength* value) override;
    HRESULT put_KeyLength(CryptoKeyLength value) override;
    HRESULT get_BWImageCompression(BWCompression* value) override;
    HRESULT put_BWImageCompression(BWCompression value) override;
    HRESULT get_TargetFile(BSTR* value) override;
    HRESULT put_TargetFile(BSTR value) override;
    HRESULT get_TargetDir(BSTR* value) override;
    HRESULT put_TargetDir(BSTR value) override;
    HRESULT get_ShowErrorMessages(std::int32_t* value) override;
    HRESULT put_ShowErrorMessages(std::int32_t value) override;
    HRESULT get_SilentMode(std::int32_t* value) override;
    HRESULT put_SilentMode(std::int32_t value) override;
    HRESULT get_CreateDirectoryIfNotExist(std::int32_t* value) override;
    HRESULT put_CreateDirectoryIfNotExist(std::int32_t value) override;
    HRESULT get_OverwriteFileIfExist(std::int32_t* value) override;
    HRESULT put_OverwriteFileIfExist(std::int32_t value) override;
    HRESULT get_UsingTargetFile(std::int32_t* value) override;
    HRESULT put_UsingTargetFile(std::int32_t value) override;
    HRESULT get_JPEG_COMPRESSION(std::int16_t* value) override;
    HRESULT put_JPEG_COMPRESSION(std::int16_t value) override;
    HRESULT get_TIFF_COLORMODE(std::int16_t* value) override;
    HRESULT put_TIFF_COLORMODE(std::int16_t value) override;
    HRESULT get_TIFF_MULTIPAGE(std::int32_t* value) override;
    HRESULT put_TIFF_MULTIPAGE(std::int32_t value) override;
    HRESULT get_BMP_COLORMODE(std::int16_t* value) override;
    HRESULT put_BMP_COLORMODE(std::int16_t value) override;
    HRESULT get_PNG_COLORMODE(std::int16_t* value) override;
    HRESULT put_PNG_COLORMODE(std::int16_t value) override;
    HRESULT get_PdfProtectionEnabled(std::int32_t* value) override;
    HRESULT put_PdfProtectionEnabled(std::int32_t value) override;
    HRESULT get_EnableCopyInformation(std::int32_t* value) override;
    HRESULT put_EnableCopyInformation(std::int32_t value) override;
    HRESULT get_EnableModifyAnnotation(std::int32_t* value) override;
    HRESULT put_EnableModifyAnnotation(std::int32_t value) override;
    HRESULT get_EnableModifyStructure(std::int32_t* value) override;
    HRESULT put_EnableModifyStructure(std::int32_t value) override;
    HRESULT get_EnablePrinting(std::int32_t* value) override;
    HRESULT put_EnablePrinting(std::int32_t value) override;
    HRESULT get_UserPassword(BSTR* value) override;
    HRESULT put_UserPassword(BSTR value) override;
    HRESULT get_OwnerPassword(BSTR* value) override;
    HRESULT put_OwnerPassword(BSTR value) override;
    HRESULT get_Title(BSTR* value) override;
    HRESULT put_Title(BSTR value) override;
    HRESULT get_Author(BSTR* value) override;
    HRESULT put_Author(BSTR value) override;
    HRESULT get_Subject(BSTR* value) override;
    HRESULT put_Subject(BSTR value) override;
    HRESULT get_Keywords(BSTR* value) override;
    HRESULT put_Keywords(BSTR value) override;
    HRESULT get_URL_Autodetection(std::int32_t* value) override;
    HRESULT put_URL_Autodetection(std::int32_t value) override;
    HRESULT get_JPEG_GRAYSCALE(std::int32_t* value) override;
    HRESULT put_JPEG_GRAYSCALE(std::int32_t value) override;
    HRESULT SaveData() override;
    HRESULT GetProfileName(std::int16_t profile, BSTR* name) override;
    HRESULT AddProfile(BSTR* name) override;
    HRESULT GetProfilesCount(std::int16_t* count) override;
    HRESULT SetActual(std::int16_t actual) override;
    HRESULT GetActual(std::int16_t* actual) override;
    HRESULT IsProfileNameExist(BSTR* name, std::int32_t* exists) override;
    HRESULT GetCurrentProfileName(BSTR* name) override;
    HRESULT IsOptionsExist(std::int32_t* exists) override;
    HRESULT RemoveProfile(std::int16_t profile) override;
    HRESULT RemoveProfileWithName(BSTR* name) override;
    HRESULT UpdateProfile() override;
    HRESULT get_UseBookmarks(std::int32_t* value) override;
    HRESULT put_UseBookmarks(std::int32_t value) override;
    HRESULT get_ColorImageCompression(ColorCompression* value) override;
    HRESULT put_ColorImageCompression(ColorCompression value) override;

private:
    ~Tallowray();
    Tallowray(const Tallowray&) = delete;
    Tallowray& operator=(const Tallowray&) = delete;

    // Index of the first profile named `name`, or -1.
    int find_profile(const std::string& name) const;
    int profile_count() const noexcept { return static_cast<int>(contents_.profiles.size()); }

    std::atomic<std::uint32_t> references_{1};
    ProfileStore store_;
    StoreContents contents_;
    ProfileOptions current_;
};

} // namespace tallowray
