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
    EXPECT_EQ(per_folder_document_name("/out/", "/scans/"), "/out/_scans_.pdf");
    EXPECT_EQ(per_folder_document_name("/out", "/photos/2004/"), "/out/_photos_2004_.pdf");
    EXPECT_EQ(per_folder_document_name("/out", "/a:b/"), "/out/_a_b_.pdf");
    EXPECT_NE(folder_key("/Scans/x.png"), folder_key("/scans/x.png"));
}

TEST(OutputNaming, PrepareOutputFolderCreatesMissingFolders) {
    testing_support::TempDir dir;
    const std::string existing = dir.path().string();
    EXPECT_EQ(prepare_output_folder(existing + "/"), existing);
    const std::string fresh = (dir / "a/b").string();
    EXPECT_EQ(prepare_output_folder(fresh), fresh + "/");
    EXPECT_TRUE(std::filesystem::is_directory(fresh));
    testing_support::write_text(dir / "file", "x");
    const std::string file = (dir / "file").string();
    EXPECT_EQ(prepare_output_folder(file), file + "/");
    EXPECT_EQ(prepare_output_folder(""), ".");
    EXPECT_EQ(per_file_document_name(".", "/scans/page.tif", false, ""), "./page.pdf");
}

} // namespace
