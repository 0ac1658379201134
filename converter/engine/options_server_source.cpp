/*
 * Reads one option profile from the Tallowray COM object into a plain ConversionOptions.
 * open_options_server creates the object and hands it to an OptionsServerSource, which keeps it
 * for its own lifetime. read_profile first makes the wanted profile current on the server, then
 * fetches the values through an OptionReader. Failed HRESULTs from SetActual, the profile count
 * and the value getters become ComponentErrors carrying the name of the call.
 */
#include "converter/engine/options_server_source.hpp"
#include "converter/engine/component_error.hpp"
#include "tallowray/itallowray.hpp"

#include <cstdint>

namespace engine {

namespace {

// Reads option values from the options server; a failed call throws.
class OptionReader {
public:
    explicit OptionReader(tallowray::ITallowray& options) : options_(options) {}

    // T is spelled out by the caller because it must match the type the getter writes; getter is a
    // member pointer, so one body serves the numeric and enum options alike.
    template <class T, class Getter> T value(Getter getter, const char* name) {
        T result{};
        check((options_.*getter)(&result), name);
        return result;
    }

    std::string text(com::HRESULT (tallowray::ITallowray::*getter)(com::BSTR*), const char* name) {
        com::Bstr result;
        check((options_.*getter)(result.out()), name);
        return result.utf8();
    }

    // Static, so that select_profile can also use it for SetActual, which takes an index instead
    // of filling a value.
    static void check(com::HRESULT hr, const char* name) {
        if (com::failed(hr))
            throw ComponentError(name, hr, {});
    }

private:
    tallowray::ITallowray& options_;
};

// The options server behind OptionsSource. Releasing it releases the server's object, which
// writes its store back.
class OptionsServerSource final : public OptionsSource {
public:
    explicit OptionsServerSource(com::Ptr<tallowray::ITallowray> server)
        : server_(std::move(server)) {}

    ConversionOptions read_profile(const std::string& profile_name) override {
        tallowray::ITallowray& server = *server_.get();
        OptionReader read(server);
        // Must come before the reads: the getters take no profile argument and answer for
        // whichever profile SetActual made current.
        select_profile(server, read, profile_name);

        // The values in the order the conversion has always asked for them.
        using T = tallowray::ITallowray;
        ConversionOptions options;
        options.bw_compression = static_cast<int>(
            read.value<tallowray::BWCompression>(&T::get_BWImageCompression, "BWImageCompression"));
        options.page_mode = static_cast<int>(read.value<tallowray::PageMode>(&T::get_Mode, "Mode"));
        options.page_layout =
            static_cast<int>(read.value<tallowray::PageLayout>(&T::get_Layout, "Layout"));
        options.compression = static_cast<int>(
            read.value<tallowray::PDFCompression>(&T::get_Compression, "Compression"));
        options.version =
            static_cast<int>(read.value<tallowray::PDFVersion>(&T::get_Version, "Version"));
        options.title = read.text(&T::get_Title, "Title");
        options.author = read.text(&T::get_Author, "Author");
        options.subject = read.text(&T::get_Subject, "Subject");
        options.keywords = read.text(&T::get_Keywords, "Keywords");
        options.color_compression = static_cast<int>(read.value<tallowray::ColorCompression>(
            &T::get_ColorImageCompression, "ColorImageCompression"));
        options.protection =
            read.value<std::int32_t>(&T::get_PdfProtectionEnabled, "PdfProtectionEnabled") != 0;
        // With protection off these getters are not called, and the fields keep their defaults of
        // 0 and empty text.
        if (options.protection) {
            options.allow_copy =
                read.value<std::int32_t>(&T::get_EnableCopyInformation, "EnableCopyInformation");
            options.allow_printing =
                read.value<std::int32_t>(&T::get_EnablePrinting, "EnablePrinting");
            options.allow_modify_annotations =
                read.value<std::int32_t>(&T::get_EnableModifyAnnotation, "EnableModifyAnnotation");
            options.allow_modify_structure =
                read.value<std::int32_t>(&T::get_EnableModifyStructure, "EnableModifyStructure");
            options.user_password = read.text(&T::get_UserPassword, "UserPassword");
            options.owner_password = read.text(&T::get_OwnerPassword, "OwnerPassword");
            // One non-empty password is enough; with both empty, key_length stays 0.
            if (!options.user_password.empty() || !options.owner_password.empty())
                options.key_length = static_cast<int>(
                    read.value<tallowray::CryptoKeyLength>(&T::get_KeyLength, "KeyLength"));
        }
        return options;
    }

private:
    static void select_profile(tallowray::ITallowray& server, OptionReader& read,
                               const std::string& profile_name) {
        // An empty name goes straight to index 0 without asking for the count, so the server's
        // answer to SetActual decides whether that profile can be used.
        if (profile_name.empty()) {
            OptionReader::check(server.SetActual(0), "SetActual");
            return;
        }
        const auto count =
            read.value<std::int16_t>(&tallowray::ITallowray::GetProfilesCount, "GetProfilesCount");
        std::string known;
        // A count of zero or less skips the loop and ends in UnknownProfile with "none" as the
        // list.
        for (std::int16_t i = 0; i < count; ++i) {
            com::Bstr name;
            // A profile whose name cannot be read is passed over instead of ending the search, and
            // is missing from the list in the error text.
            if (com::failed(server.GetProfileName(i, name.out())))
                continue;
            // The comparison is exact, including case; among profiles with equal names the lowest
            // index wins.
            if (name.utf8() == profile_name) {
                OptionReader::check(server.SetActual(i), "SetActual");
                return;
            }
            // Collects the names for the error text: profiles A and B give "A", "B", each in
            // quotes.
            known += (known.empty() ? "\"" : ", \"") + name.utf8() + "\"";
        }
        // Nothing is converted with options the user did not ask for.
        throw UnknownProfile("Unknown profile \"" + profile_name +
                             "\". The profiles are: " + (known.empty() ? "none" : known) + ".");
    }

    com::Ptr<tallowray::ITallowray> server_;
};

} // namespace

std::unique_ptr<OptionsSource> open_options_server() {
    com::Ptr<tallowray::ITallowray> server;
    // A call that succeeds but leaves the pointer null also counts as no server, so read_profile
    // can dereference server_ without testing it.
    if (com::failed(tallowray::create(server)) || !server)
        return nullptr;
    return std::make_unique<OptionsServerSource>(std::move(server));
}

} // namespace engine
