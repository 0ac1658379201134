/*
 * Checks how output paths are derived from source paths as plain string results, and touches the
 * disk only where an output folder is prepared. A source's folder key feeds the common folder of a
 * run, and both feed the per-folder document name. Name collisions are settled last, by an object
 * that remembers earlier requests, so there the order of calls decides the result.
 */
#include "converter/engine/output_naming.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

using namespace engine;

namespace {

TEST(OutputNaming, SingleDocument) {
    struct Case {
        const char* output;
        bool use_prefix;
        const char* folder;
        const char* name;
    };
    // The expected folder ends at the last slash before the last dot: in "/my.docs/new/book" that
    // dot follows "/my", which leaves "/", and a path without a dot gives "". The prefix goes
    // before the file name, not before the whole path.
    const Case cases[] = {
        {"/out/book.pdf", false, "/out/", "/out/book.pdf"},
        {"/out/book.pdf", true, "/out/", "/out/x_book.pdf"},
        {"/out/book", false, "", "/out/book"},
        {"/my.docs/new/book", false, "/", "/my.docs/new/book"},
        {"book.pdf", true, "", "x_book.pdf"},
        {"book", false, "", "book"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(single_document_folder(c.output), c.folder);
        EXPECT_EQ(single_document_name(c.output, c.use_prefix, "x_"), c.name);
    }
}

TEST(OutputNaming, PerFileAndPerFolder) {
    EXPECT_EQ(per_file_document_name("/out/", "/scans/page.tif", false, ""), "/out/page.pdf");
    EXPECT_EQ(per_file_document_name("/out", "/scans/page.tif", true, "x_"), "/out/x_page.pdf");
    EXPECT_EQ(per_file_document_name("/out/", "cover.jpg", false, ""), "/out/cover.pdf");
    EXPECT_EQ(folder_key("/scans/page.tif"), "/scans/");
    EXPECT_EQ(folder_key("page.tif"), "");
    // Without a common folder the whole key becomes the name, with slashes and colons turned into
    // underscores, so "/scans/" gives "_scans_".
    EXPECT_EQ(per_folder_document_name("/out/", "/scans/"), "/out/_scans_.pdf");
    EXPECT_EQ(per_folder_document_name("/out", "/photos/2004/"), "/out/_photos_2004_.pdf");
    EXPECT_EQ(per_folder_document_name("/out", "/a:b/"), "/out/_a_b_.pdf");
    EXPECT_NE(folder_key("/Scans/x.png"), folder_key("/scans/x.png"));
}

TEST(OutputNaming, PrepareOutputFolderCreatesMissingFolders) {
    testing_support::TempDir dir;
    const std::string existing = dir.path().string();
    // The trailing slash tells the outcomes apart: an existing folder comes back without it, a
    // newly created one with it. Name building has to accept both forms.
    EXPECT_EQ(prepare_output_folder(existing + "/"), existing);
    const std::string fresh = (dir / "a/b").string();
    EXPECT_EQ(prepare_output_folder(fresh), fresh + "/");
    EXPECT_TRUE(std::filesystem::is_directory(fresh));
    testing_support::write_text(dir / "file", "x");
    const std::string file = (dir / "file").string();
    // A plain file in the folder's place raises no exception here; the path comes back with a
    // slash added.
    EXPECT_EQ(prepare_output_folder(file), file + "/");
    EXPECT_EQ(prepare_output_folder(""), ".");
    EXPECT_EQ(per_file_document_name(".", "/scans/page.tif", false, ""), "./page.pdf");
}

TEST(OutputNaming, PerFolderBelowTheCommonFolder) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        const char* common;
        std::vector<std::string> documents;
    };
    // Only whole folder names count as common, so "scan1" and "scan2" share "/in/", not
    // "/in/scan". A key equal to the common folder has nothing left below it and takes its own
    // last name, or "_" for the root.
    const Case cases[] = {
        {"siblings", {"/in/a/", "/in/b/"}, "/in/", {"/out/a.pdf", "/out/b.pdf"}},
        {"deeper", {"/in/a/b/", "/in/c/"}, "/in/", {"/out/a_b.pdf", "/out/c.pdf"}},
        {"one_folder", {"/in/scans/"}, "/in/scans/", {"/out/scans.pdf"}},
        {"folder_and_its_subfolder",
         {"/in/a/", "/in/a/b/"},
         "/in/a/",
         {"/out/a.pdf", "/out/b.pdf"}},
        {"letter_case_differs",
         {"/in/Scans/", "/in/scans/"},
         "/in/",
         {"/out/Scans.pdf", "/out/scans.pdf"}},
        {"shared_name_start_is_no_folder",
         {"/in/scan1/", "/in/scan2/"},
         "/in/",
         {"/out/scan1.pdf", "/out/scan2.pdf"}},
        {"root_and_below", {"/", "/x/"}, "/", {"/out/_.pdf", "/out/x.pdf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string common = common_folder(c.keys);
        EXPECT_EQ(common, c.common);
        for (std::size_t i = 0; i < c.keys.size(); ++i)
            EXPECT_EQ(per_folder_document_name("/out/", c.keys[i], common), c.documents[i]);
    }
    EXPECT_EQ(common_folder({}), "");
}

TEST(OutputNaming, DocumentNamesNeverLoseASource) {
    struct Request {
        const char* source;
        const char* wanted;
        const char* given;
    };
    // Order matters: the second request takes "photo (2).pdf", so the fifth, which wants that very
    // name, becomes "photo (2) (2).pdf". The dot in "/out.d/x" belongs to the folder, so the
    // number goes at the end.
    const std::vector<Request> requests = {
        {"/a/photo.jpg", "/out/photo.pdf", "/out/photo.pdf"},
        {"/a/photo.png", "/out/photo.pdf", "/out/photo (2).pdf"},
        {"/b/photo.jpg", "/out/photo.pdf", "/out/photo (3).pdf"},
        {"/a/photo.jpg", "/out/photo.pdf", "/out/photo.pdf"}, // the same source again
        {"/c/photo (2).tif", "/out/photo (2).pdf", "/out/photo (2) (2).pdf"},
        {"/c/x.tif", "/out.d/x", "/out.d/x"},
        {"/d/x.tif", "/out.d/x", "/out.d/x (2)"},
        {"/a/Photo.jpg", "/out/Photo.pdf", "/out/Photo.pdf"},
    };
    // One object serves all requests, since names already given must be remembered.
    DocumentNames names;
    for (const Request& r : requests)
        EXPECT_EQ(names.name_for(r.source, r.wanted), r.given) << r.source;
}

} // namespace
