/*
 * Tests DownloadFileManager's pure helpers first: which addresses count as downloads, what type
 * and base name each yields, and how Content-Disposition is parsed. A fixture then runs whole
 * downloads against a loopback HTTP server through the real SoupHttpClient, with a scripted save
 * dialog. download() starts one download and spins the main loop until its completion callback
 * fires or a new save panel appears. Answering the pending panel then saves the file or ends the
 * download without a file. Checks cover one completion per download, the offers made, where files
 * land, and the toast shown on a failed write.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ui/HXToastManager.h"
#include "fakes/FakeFileDialog.h"
#include "fakes/FakeToastSurface.h"
#include "fakes/ManualDispatch.h"
#include "home/DownloadFileManager.h"
#include "platform/linux/SoupHttpClient.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using test::runMainLoopUntil;

// data: addresses count by their mime type (image and attachment do, text/plain does not). Other
// addresses count when the whole text, query included, ends in a file suffix, so "?file=x.pdf"
// counts and "?file=x.pdf&y=1" does not.
TEST(DownloadFileManagerTest, WhatCountsAsADownload) {
    const std::pair<const char*, bool> rows[] = {
        {"data:image/png;base64,AAAA", true},
        {"data:attachment/file;base64,AAAA", true},
        {"data:text/plain;base64,AAAA", false},
        {"https://a.test/files/report.pdf?sig=1", true},
        {"https://a.test/pic.png?x=1&y=2", true},
        {"https://a.test/a.xlsx", true},
        {"https://a.test/page", false},
        {"https://a.test/page?file=x.pdf", true},  // the whole text ends in a suffix
        {"https://a.test/page?file=x.pdf&y=1", false},
        {"file:///tmp/a.pdf", true},
        {"about:blank", false},
    };
    for (const auto& [address, expected] : rows) {
        SCOPED_TRACE(address);
        EXPECT_EQ(DownloadFileManager::isDownload(address), expected);
    }
}

TEST(DownloadFileManagerTest, FileTypesFromNamesAndTheMimeTable) {
    struct Row {
        std::optional<std::string> name;
        const char* address;
        const char* type;
    };
    // A name yields its last suffix ("report.final.pdf" gives "pdf"), a name without a dot is
    // returned whole, and no name gives "". For data: addresses the mime table decides, and
    // text/html maps to nothing.
    const Row rows[] = {
        {"report.final.pdf", "https://a.test/x", "pdf"},
        {"README", "http://a.test/x", "README"},
        {std::nullopt, "https://a.test/x", ""},
        {"download", "data:application/msword;base64,AA", "docx"},
        {"download", "data:application/zip;base64,AA", "xmind"},
        {"download", "data:application/octet-stream;base64,AA", "xlsx"},
        {"download", "data:image/svg+xml;base64,AA", "svg"},
        {"download", "data:text/html;base64,AA", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(DownloadFileManager::getFileSuffixWithFileName(row.name, row.address), row.type);
    }
}

TEST(DownloadFileManagerTest, SuggestedNamesStayBaseNames) {
    // ".." and "" fall back to "download", and a trailing slash is dropped before the last
    // component is taken ("a/b/" gives "b").
    const std::pair<const char*, const char*> names[] = {
        {"../x.pdf", "x.pdf"}, {"/etc/passwd", "passwd"},  {"..", "download"}, {"", "download"},
        {"a/b/", "b"},         {"plain.txt", "plain.txt"},
    };
    for (const auto& [name, expected] : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(DownloadFileManager::baseName(name), expected);
    }
    // The query is ignored even when it holds a slash, so the name comes from the path.
    EXPECT_EQ(DownloadFileManager::suggestedFileName(std::nullopt, "https://a.test/d/r.pdf?x=/y"),
              "r.pdf");
    // A data: address's last "/" lies inside its Base64.
    EXPECT_EQ(
        DownloadFileManager::suggestedFileName(std::nullopt, "data:application/pdf;base64,a/b"),
        "download");
    // The percent-decoded UTF-8 filename* wins over both the plain filename and the address's
    // path.
    EXPECT_EQ(
        DownloadFileManager::suggestedFileName(
            std::string("attachment; filename*=UTF-8''r%C3%A9sum%C3%A9.pdf; filename=\"x.pdf\""),
            "https://a.test/y.pdf"),
        "résumé.pdf");
    // A quoted filename keeps its semicolon and unescapes backslash-quoted quotes.
    EXPECT_EQ(DownloadFileManager::dispositionFileName("attachment; filename=\"a; \\\"b\\\".pdf\""),
              "a; \"b\".pdf");
    // A disposition without a filename gives nullopt, not a default name.
    EXPECT_EQ(DownloadFileManager::dispositionFileName("inline"), std::nullopt);
}

// Downloads from a loopback server (and data: addresses) through the real HTTP client; the save
// panel is scripted.
class DownloadFileManagerServerTest : public ::testing::Test {
  protected:
    // The toast manager gets a fake surface and the same manual dispatch. The fourth collaborator
    // prefixes each text with "T:", which the failure checks look for.
    DownloadFileManagerServerTest()
        : toast(std::make_unique<test::FakeToastSurface>(), dispatch),
          downloads(DownloadFileManager::Collaborators{
              http, toast, dialog, [](const std::string& text) { return "T:" + text; }}) {}

    // Fetches the address and waits until the download is over or its panel is shown.
    void download(const std::string& address) {
        // Counts are taken before starting, so the wait ends on this download's own outcome and
        // not on an earlier panel or completion.
        const size_t panels = dialog.shown.size();
        const int before = finished;
        downloads.downloadFile(address, [this] { ++finished; });
        // If the download neither finishes nor shows a panel, runMainLoopUntil returns false and
        // the assertion fails.
        ASSERT_TRUE(
            runMainLoopUntil([&] { return finished > before || dialog.shown.size() > panels; }));
    }
    // The name and type of each offer so far.
    std::vector<std::pair<std::string, std::string>> offers() const {
        std::vector<std::pair<std::string, std::string>> out;
        // A panel that does not have exactly one filter with one extension is recorded with "?",
        // so a missing or extra filter shows up in the comparison.
        for (const auto& panel : dialog.shown)
            out.emplace_back(panel.options.suggestedName,
                             panel.options.filters.size() == 1 &&
                                     panel.options.filters[0].extensions.size() == 1
                                 ? panel.options.filters[0].extensions[0]
                                 : std::string("?"));
        return out;
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static test::ServedReply file(const std::string& type, const std::string& body,
                                  const std::string& disposition = "") {
        test::ServedReply reply;
        reply.contentType = type;
        reply.body = body;
        // The header is sent only when a disposition is given, so file(type, body) tests naming by
        // path alone.
        if (!disposition.empty()) reply.headers["Content-Disposition"] = disposition;
        return reply;
    }

    test::TempHome home;
    test::ManualDispatch dispatch;
    test::FakeFileDialog dialog;
    SoupHttpClient http;
    HXToastManager toast;
    test::LoopbackServer server;
    DownloadFileManager downloads;
    int finished = 0;  // downloads that said they are over
};

// A page may run one download at a time: each must say once, whatever became of it, that it is
// over.
TEST_F(DownloadFileManagerServerTest, EachDownloadSaysOnceThatItIsOver) {
    server.on("/r.pdf", file("application/pdf", "data"));
    server.on("/page", file("text/html", "<html></html>"));
    // Four downloads end without a panel: an unregistered path, a web page, a port from
    // closedPort() where the connection fails, and an html data: address. Each must still count
    // once.
    download(server.url("/missing.pdf"));
    download(server.url("/page"));
    download("http://127.0.0.1:" + std::to_string(test::LoopbackServer::closedPort()) + "/r.pdf");
    download("data:text/html;base64,PGgxPng8L2gxPg==");
    EXPECT_EQ(finished, 4);
    EXPECT_TRUE(dialog.shown.empty());

    // A download with a panel counts as over only once its panel is answered.
    download(server.url("/r.pdf"));
    EXPECT_EQ(finished, 4) << "its panel is open";
    // An empty answer ends the download too, and it still counts exactly once.
    ASSERT_TRUE(dialog.answerPending({}));
    EXPECT_EQ(finished, 5);
    download(server.url("/r.pdf"));
    ASSERT_TRUE(dialog.answerPending({(home.root() / "r.pdf").string()}));
    EXPECT_EQ(finished, 6);
    EXPECT_EQ(read(home.root() / "r.pdf"), "data");
}

TEST_F(DownloadFileManagerServerTest, FilesAreOfferedAndWrittenWithTheirType) {
    server.on("/files/report.final.pdf", file("application/pdf", "%PDF-1.4 body"));
    download(server.url("/files/report.final.pdf?sig=1"));
    using Offers = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(offers(), (Offers{{"report.final.pdf", "pdf"}}));
    // The panel does not enforce the type: it is added when the chosen name lacks it.
    ASSERT_TRUE(dialog.answerPending({(home.root() / "saved").string()}));
    EXPECT_EQ(read(home.root() / "saved.pdf"), "%PDF-1.4 body");

    // The server's name, whatever the path; reduced to a base name; escapes decoded.
    const std::pair<const char*, const char*> names[] = {
        {"attachment; filename=\"../x.pdf\"", "x.pdf"},
        {"attachment; filename=\"/etc/passwd\"", "passwd"},
        {"attachment; filename=\"a%20b.zip\"", "a b.zip"},
        {"attachment; filename=\"README\"", "README"},
        {"attachment; filename*=UTF-8''%2E%2E%2Fup.txt", "up.txt"},
    };
    for (const auto& [disposition, shown] : names) {
        SCOPED_TRACE(disposition);
        // The list is cleared, so index 0 is this row's panel.
        dialog.shown.clear();
        server.on("/get", file("application/octet-stream", "bytes", disposition));
        download(server.url("/get"));
        ASSERT_EQ(dialog.shown.size(), 1u);
        EXPECT_EQ(dialog.shown[0].options.suggestedName, shown);
        ASSERT_TRUE(dialog.answerPending({(home.root() / "out").string()}));
        // Never outside the chosen folder, whatever the type appended.
        for (const auto& entry : fs::recursive_directory_iterator(home.root()))
            EXPECT_EQ(entry.path().string().find(".."), std::string::npos) << entry.path();
    }
}

TEST_F(DownloadFileManagerServerTest, DataAddressesAreOfferedByTheirMimeType) {
    download("data:application/msword;base64,UEsDBA==");
    download("data:application/zip;base64,UEsDBA==");
    download("data:text/html;base64,PGgxPng8L2gxPg==");
    using Offers = std::vector<std::pair<std::string, std::string>>;
    // The html data: address makes no panel, so there are only two offers. Both are named
    // "download" because a data: address carries no name.
    EXPECT_EQ(offers(), (Offers{{"download", "docx"}, {"download", "xmind"}}));
    ASSERT_TRUE(dialog.answerPending({(home.root() / "doc.docx").string()}));
    // The file holds the decoded bytes, not the Base64 text.
    EXPECT_EQ(read(home.root() / "doc.docx"), std::string("PK\x03\x04", 4));
}

TEST_F(DownloadFileManagerServerTest, ErrorPagesAndWebPagesAreNotOffered) {
    server.on("/page.html", file("text/html", "<html></html>"));
    server.on("/page", file("text/html", "<html></html>"));
    // A 404 carrying a pdf type on a pdf path is still not offered, so the status is checked as
    // well as the type.
    server.on("/gone.pdf", [](const test::ServedRequest&) {
        test::ServedReply reply = file("application/pdf", "not found page");
        reply.status = 404;
        return reply;
    });
    download(server.url("/gone.pdf"));
    download(server.url("/missing.pdf"));
    download(server.url("/page.html"));
    download(server.url("/page"));
    EXPECT_TRUE(dialog.shown.empty());
}

TEST_F(DownloadFileManagerServerTest, AFailedWriteIsToldAndLeavesNoFile) {
    server.on("/r.pdf", file("application/pdf", "data"));
    download(server.url("/r.pdf"));
    // Saving into a missing folder shows the failure toast and does not create the folder.
    ASSERT_TRUE(dialog.answerPending({(home.root() / "no-such-folder" / "r.pdf").string()}));
    EXPECT_EQ(toast.text(), "T:保存失败");
    EXPECT_FALSE(fs::exists(home.root() / "no-such-folder"));

    // The data is written, then cannot replace what the user chose (a folder of that name).
    const fs::path folder = home.root() / "out";
    // A directory named taken.pdf sits where the file would go, so replacing it fails after the
    // data has been written.
    fs::create_directories(folder / "taken.pdf");
    // Resetting the toast proves that the next check sees a new failure toast.
    toast.showText("before");
    download(server.url("/r.pdf"));
    ASSERT_TRUE(dialog.answerPending({(folder / "taken.pdf").string()}));
    EXPECT_EQ(toast.text(), "T:保存失败");
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path());
    // Only the directory remains, so the written data was not left behind next to it.
    EXPECT_EQ(left, std::vector<fs::path>{folder / "taken.pdf"});
}

TEST_F(DownloadFileManagerServerTest, TheAddedTypeNeverReplacesAFileUnasked) {
    std::ofstream(home.root() / "saved.pdf") << "older";
    server.on("/r.pdf", file("application/pdf", "newer"));
    download(server.url("/r.pdf"));
    download(server.url("/r.pdf"));
    // The panel asked about "saved" only; "saved.pdf" stays, the download goes beside it.
    ASSERT_TRUE(dialog.answerPending({(home.root() / "saved").string()}));
    ASSERT_TRUE(dialog.answerPending({(home.root() / "saved").string()}));
    EXPECT_EQ(read(home.root() / "saved.pdf"), "older");
    EXPECT_EQ(read(home.root() / "saved (2).pdf"), "newer");
    EXPECT_EQ(read(home.root() / "saved (3).pdf"), "newer");
    // A name that has the type, in any case, is the file the panel asked about.
    download(server.url("/r.pdf"));
    // "saved.PDF" already has the type, ignoring case, so nothing is appended and the file is
    // written under exactly that name.
    ASSERT_TRUE(dialog.answerPending({(home.root() / "saved.PDF").string()}));
    EXPECT_EQ(read(home.root() / "saved.PDF"), "newer");
}

}  // namespace
}  // namespace mivora
