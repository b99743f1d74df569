// The download layer against a loopback web server.
#include <gtest/gtest.h>

#include "download/http_download.h"
#include "support/loopback_server.h"

using namespace kivrel;
using namespace kivrel_test;

// Fetches pages from a loopback server with DownloadToFile, and judges each call by its outcome
// and by what is on disk afterwards. The fixture fills the web folder before each test and gives
// it an output folder of its own, so a file found there was put there by that test. Success,
// failed transfers and refused addresses are covered in turn.
class HttpDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteFileBytes(m_web.Path("page.html"), m_page));
    ASSERT_TRUE(WriteFileBytes(m_web.Path("empty.txt"), ""));
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // server.
    ASSERT_TRUE(m_server.Running()) << "python3 http.server did not start";
  }
  // The order of these members matters: the server is built from m_web's path, and it is destroyed
  // before the folder it serves.
  ScratchFolder m_web{"web"}, m_out{"out"};
  LoopbackServer m_server{m_web.Root()};
  // The length is given because the text holds a zero byte: without the 20 the string would end
  // after 15 bytes, at " page". The bytes above 0x7F, the CRLF and the zero show up any text
  // conversion on the way.
  const std::string m_page = std::string("<html>\r\n\x81\x40 page\0body", 20);
};

TEST_F(HttpDownload, SavesTheBodyByteForByte) {
  const std::string target = m_out.Path("page.html");
  const DownloadOutcome outcome = DownloadToFile(m_server.Url("page.html"), target);
  EXPECT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(outcome.httpStatus, 200);
  EXPECT_EQ(ReadFileBytes(target), m_page);

  // An empty body is still a file.
  EXPECT_TRUE(DownloadToFile(m_server.Url("empty.txt"), m_out.Path("empty.txt")).ok);
  // This layer takes whatever body arrives. Refusing an empty one is left to clipfetch, which ends
  // with 255 for it.
  EXPECT_TRUE(FileExists(m_out.Path("empty.txt")));
  EXPECT_EQ(FileSize(m_out.Path("empty.txt")), 0);

  // Redirects are followed within http.
  EXPECT_TRUE(DownloadToFile(m_server.Url("redirect-to/" + m_server.Url("page.html")), m_out.Path("r.html")).ok);
  EXPECT_EQ(ReadFileBytes(m_out.Path("r.html")), m_page);
}

TEST_F(HttpDownload, AFailedStatusIsAFailureAndLeavesNoFile) {
  const std::string target = m_out.Path("missing.html");
  const DownloadOutcome missing = DownloadToFile(m_server.Url("missing.html"), target);
  EXPECT_FALSE(missing.ok);
  // The status is filled in for a failed request too, so a caller can tell a 404 from a lost
  // connection.
  EXPECT_EQ(missing.httpStatus, 404);
  EXPECT_FALSE(FileExists(target));

  // A file already there is not touched by an address that fails at once.
  const std::string existing = m_out.Path("existing.mp3");
  ASSERT_TRUE(WriteFileBytes(existing, "learner's file"));
  EXPECT_FALSE(DownloadToFile(m_server.Url("missing.mp3"), existing).ok);
  EXPECT_EQ(ReadFileBytes(existing), "learner's file");

  // A transfer that breaks off removes what it wrote.
  const std::string cut = m_out.Path("cut.bin");
  const DownloadOutcome truncated = DownloadToFile(m_server.Url("truncated/x"), cut);
  EXPECT_FALSE(truncated.ok);
  EXPECT_FALSE(FileExists(cut));

  // Nothing listens here.
  EXPECT_FALSE(DownloadToFile("http://127.0.0.1:9/x", m_out.Path("refused")).ok);
}

TEST_F(HttpDownload, OnlyHttpAndHttpsAddressesAreFetched) {
  for (const std::string& url : {std::string("file:///etc/passwd"), std::string("ftp://127.0.0.1/x"),
                                 std::string("/etc/passwd"), std::string("127.0.0.1/page.html"), std::string(""),
                                 std::string("gopher://127.0.0.1:70/"), std::string("-o /tmp/x")}) {
    EXPECT_FALSE(IsWebAddress(url)) << url;
    const DownloadOutcome outcome = DownloadToFile(url, m_out.Path("x"));
    EXPECT_FALSE(outcome.ok) << url;
    // The same target serves every address in the list, so a file left by one of them would fail
    // this check.
    EXPECT_FALSE(FileExists(m_out.Path("x"))) << url;
  }
  EXPECT_TRUE(IsWebAddress("HTTPS://example.com/a"));
  // A redirect may not leave the web either.
  EXPECT_FALSE(DownloadToFile(m_server.Url("redirect-to/file:///etc/hostname"), m_out.Path("y")).ok);
  // The first address is plain http and passes IsWebAddress, so the refusal has to come when the
  // redirect is followed.
  EXPECT_FALSE(FileExists(m_out.Path("y")));
}
