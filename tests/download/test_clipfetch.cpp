// clipfetch as Kivrel runs it: its output, its exit status, the file it leaves.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "download/http_download.h"
#include "platform/child_process.h"
#include "support/loopback_server.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

const std::string kClipfetch = std::string(KIVREL_BINARY_DIR) + "/tools/clipfetch/clipfetch";
struct Output {
  int status;
  std::string out;
  std::string err;
};

Output Clipfetch(std::vector<std::string> args) {
  args.insert(args.begin(), kClipfetch);
  const ChildRun run = RunChildToEnd(args);
  EXPECT_TRUE(run.started) << run.startError;
  std::string out, err;
  for (const std::string& line : run.output) out += line + "\n";
  for (const std::string& line : run.errors) err += line + "\n";
  return {run.status, out, err};
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

}  // namespace

// Command lines as a person types them: usage errors are status 2 with the
// reason on standard error and nothing on standard output; help and version
// go to standard output.
TEST(Clipfetch, CommandLines) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* outStart;  // what standard output starts with
    const char* errStart;  // and standard error
  };
  const Case cases[] = {
      {{}, 2, "", "clipfetch: needs an ADDRESS and a FILE\nusage: clipfetch"},
      {{"http://127.0.0.1/a.mp3"}, 2, "", "clipfetch: needs an ADDRESS and a FILE\n"},
      {{"http://127.0.0.1/a.mp3", "a", "b.mp3"}, 2, "", "clipfetch: needs an ADDRESS and a FILE\n"},
      {{"--bogus", "http://127.0.0.1/a.mp3", "a.mp3"}, 2, "", "clipfetch: unknown option --bogus\n"},
      {{"--"}, 2, "", "clipfetch: needs an ADDRESS and a FILE\n"},
      {{"--help"}, 0, "usage: clipfetch [--] ADDRESS FILE\n", ""},
      {{"-h"}, 0, "usage: clipfetch [--] ADDRESS FILE\n", ""},
      {{"--version"}, 0, "clipfetch (Kivrel) ", ""},
      {{"--help=x"}, 2, "", "clipfetch: --help takes no value\n"},
  };
  for (const Case& c : cases) {
    const Output o = Clipfetch(c.args);
    std::string line;
    for (const std::string& a : c.args) line += " " + a;
    EXPECT_EQ(o.status, c.status) << line;
    EXPECT_TRUE(StartsWith(o.out, c.outStart) && (*c.outStart || o.out.empty())) << line << ": " << o.out;
    EXPECT_TRUE(StartsWith(o.err, c.errStart) && (*c.errStart || o.err.empty())) << line << ": " << o.err;
  }
}

// "-" is standard output, "--" ends the options (a file may start with a dash).
TEST(Clipfetch, DashIsStandardOutputAndDoubleDashEndsOptions) {
  ScratchFolder web("web"), out("out");
  const std::string body = "ID3" + std::string(100000, '\x33');
  ASSERT_TRUE(WriteFileBytes(web.Path("ep.mp3"), body));
  LoopbackServer server(web.Root());
  ASSERT_TRUE(server.Running());
  ChildRun run = RunChildToEnd({"/bin/sh", "-c", "\"$0\" \"$1\" - > \"$2\"", kClipfetch, server.Url("ep.mp3"),
                                out.Path("piped.mp3")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFileBytes(out.Path("piped.mp3")), body);
  EXPECT_FALSE(FileExists(out.Path("-")));
  const std::string dashed = out.Path("-ep.mp3");
  run = RunChildToEnd({"/bin/sh", "-c", "cd \"$1\" && exec \"$0\" -- \"$2\" -ep.mp3", kClipfetch, out.Root(),
                       server.Url("ep.mp3")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFileBytes(dashed), body);
  std::remove(dashed.c_str());
  std::remove(out.Path("piped.mp3").c_str());
  // A full standard output is a failure, said so.
  run = RunChildToEnd({"/bin/sh", "-c", "\"$0\" \"$1\" - > /dev/full", kClipfetch, server.Url("ep.mp3")});
  EXPECT_NE(run.status, 0);
  ASSERT_FALSE(run.errors.empty());
  EXPECT_TRUE(StartsWith(run.errors.back(), "clipfetch: standard output: "))
      << run.errors.back();
}

// The downloaded file is the learner's like any other: 0666 less the umask
// when new, its mode kept when replaced, a symlink written through.
TEST(Clipfetch, TheDownloadHonoursTheUmaskModesAndLinks) {
  ScratchFolder web("web"), out("out"), kept("kept");
  ASSERT_TRUE(WriteFileBytes(web.Path("ep.mp3"), "ID3" + std::string(5000, 'x')));
  LoopbackServer server(web.Root());
  ASSERT_TRUE(server.Running());
  ASSERT_TRUE(WriteFileBytes(out.Path("mine.mp3"), "old"));
  ASSERT_EQ(::chmod(out.Path("mine.mp3").c_str(), 0640), 0);
  ASSERT_TRUE(WriteFileBytes(kept.Path("linked.mp3"), "old"));
  ASSERT_EQ(::chmod(kept.Path("linked.mp3").c_str(), 0604), 0);
  ASSERT_EQ(::symlink(kept.Path("linked.mp3").c_str(), out.Path("link.mp3").c_str()), 0);
  auto mode = [](const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
  };
  const struct {
    std::string file;
    int mode;
  } cases[] = {{out.Path("new.mp3"), 0600}, {out.Path("mine.mp3"), 0640}, {out.Path("link.mp3"), 0604}};
  for (const auto& c : cases) {
    const ChildRun run = RunChildToEnd({"/bin/sh", "-c", "umask 077 && exec \"$0\" \"$1\" \"$2\"", kClipfetch,
                                        server.Url("ep.mp3"), c.file});
    EXPECT_EQ(run.status, 0) << c.file;
    EXPECT_EQ(ReadFileBytes(c.file), ReadFileBytes(web.Path("ep.mp3"))) << c.file;
    EXPECT_EQ(mode(c.file), c.mode) << c.file;
  }
  struct stat st;
  ASSERT_EQ(::lstat(out.Path("link.mp3").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(Clipfetch, DownloadsAndFails) {
  ScratchFolder web("web"), out("out");
  const std::string body = "ID3" + std::string(300000, '\x55');
  ASSERT_TRUE(WriteFileBytes(web.Path("ep 1.mp3"), body));
  LoopbackServer server(web.Root());
  ASSERT_TRUE(server.Running());

  // The destination holds blanks: still exactly one argument.
  const std::string target = out.Path("my episode.mp3");
  const std::string url = server.Url("ep%201.mp3");
  const Output ok = Clipfetch({url, target});
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out + ok.err, "");  // quiet on success when nobody watches
  EXPECT_EQ(ReadFileBytes(target), body);

  // Percent signs are printed as they stand.
  const std::string missing = server.Url("%d%s%n%25.mp3");
  const Output failed = Clipfetch({missing, out.Path("missing.mp3")});
  EXPECT_EQ(failed.status, 255);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, "clipfetch: " + missing + ": The requested URL returned error: 404\n");
  EXPECT_FALSE(FileExists(out.Path("missing.mp3")));

  const Output local = Clipfetch({"file:///etc/hostname", out.Path("local.mp3")});
  EXPECT_EQ(local.status, 255);
  EXPECT_EQ(local.err, "clipfetch: file:///etc/hostname: not an http or https address\n");
  EXPECT_FALSE(FileExists(out.Path("local.mp3")));
}

// Whatever goes wrong, the destination is as it was before and no partial
// file is left beside it: a page served in place of the episode, a server
// that hangs up half-way, a destination that is not a regular file.
TEST(Clipfetch, FailuresLeaveTheDestinationAsItWas) {
  ScratchFolder web("web"), out("out");
  ASSERT_TRUE(WriteFileBytes(web.Path("page.mp3"), "<!DOCTYPE html><html><body>Episode moved</body></html>\n"));
  ASSERT_TRUE(WriteFileBytes(web.Path("empty.mp3"), ""));
  ASSERT_TRUE(WriteFileBytes(web.Path("frames.mp3"), std::string("\xFF\xFB\x90\x64", 4) + std::string(5000, '\0')));
  LoopbackServer server(web.Root());
  ASSERT_TRUE(server.Running());
  const std::string kept = "the learner's own episode";
  struct Case {
    const char* what;
    std::string url;
  };
  const Case cases[] = {{"an HTML page with status 200", server.Url("page.mp3")},
                        {"an empty body", server.Url("empty.mp3")},
                        {"a server that cuts off", server.Url("truncated/x.mp3")},
                        {"a missing page", server.Url("nothing.mp3")}};
  for (const Case& c : cases) {
    const std::string target = out.Path("ep.mp3");
    ASSERT_TRUE(WriteFileBytes(target, kept));
    const Output o = Clipfetch({c.url, target});
    EXPECT_EQ(o.status, 255) << c.what;
    EXPECT_EQ(o.out, "") << c.what;
    EXPECT_TRUE(StartsWith(o.err, "clipfetch: ")) << c.what;
    EXPECT_EQ(ReadFileBytes(target), kept) << c.what;
    std::remove(target.c_str());
    // Nothing at all when there was nothing before.
    EXPECT_EQ(Clipfetch({c.url, target}).status, 255) << c.what;
    EXPECT_FALSE(FileExists(target)) << c.what;
  }
  // A FIFO stands where a device such as /dev/full would: never written to or
  // replaced, and still there afterwards.
  const std::string fifo = out.Path("fifo.mp3");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(Clipfetch({server.Url("frames.mp3"), fifo}).status, 255);
  struct stat st;
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // A read-only file is neither replaced by a good download nor removed by a
  // failed one.
  const std::string readOnly = out.Path("kept.mp3");
  ASSERT_TRUE(WriteFileBytes(readOnly, kept));
  ::chmod(readOnly.c_str(), 0444);
  EXPECT_EQ(Clipfetch({server.Url("page.mp3"), readOnly}).status, 255);
  EXPECT_EQ(ReadFileBytes(readOnly), kept);
  if (::access(readOnly.c_str(), W_OK) != 0) {  // root may write it
    EXPECT_EQ(Clipfetch({server.Url("frames.mp3"), readOnly}).status, 255);
    EXPECT_EQ(ReadFileBytes(readOnly), kept);
  }
  std::remove(readOnly.c_str());
  // A folder that cannot be written: the existing file stays.
  ::mkdir(out.Path("locked").c_str(), 0755);
  const std::string locked = out.Path("locked/ep.mp3");
  ASSERT_TRUE(WriteFileBytes(locked, kept));
  ::chmod(out.Path("locked").c_str(), 0555);
  if (::access(out.Path("locked").c_str(), W_OK) != 0) {  // root writes anywhere
    EXPECT_EQ(Clipfetch({server.Url("frames.mp3"), locked}).status, 255);
    EXPECT_EQ(ReadFileBytes(locked), kept);
  }
  ::chmod(out.Path("locked").c_str(), 0755);
  std::remove(locked.c_str());
  ::rmdir(out.Path("locked").c_str());
  // A real MPEG frame start is accepted and replaces the old file in one step.
  ASSERT_TRUE(WriteFileBytes(out.Path("ep.mp3"), kept));
  EXPECT_EQ(Clipfetch({server.Url("frames.mp3"), out.Path("ep.mp3")}).status, 0);
  EXPECT_EQ(ReadFileBytes(out.Path("ep.mp3")), ReadFileBytes(web.Path("frames.mp3")));
  std::remove(out.Path("ep.mp3").c_str());
  std::remove(fifo.c_str());
  EXPECT_EQ(::rmdir(out.Root().c_str()), 0) << "something was left behind";
  ::mkdir(out.Root().c_str(), 0700);
}

// Stopped by a signal in the middle of a download: the partial file goes,
// clipfetch dies by that signal (a shell loop stops), and the destination
// never appears.
TEST(Clipfetch, SignalsRemoveThePartialDownload) {
  ScratchFolder web("web"), out("out");
  LoopbackServer server(web.Root());
  ASSERT_TRUE(server.Running());
  for (const int sig : {SIGINT, SIGHUP, SIGTERM}) {
    ChildProcess child;
    std::string error;
    const std::string target = out.Path("ep.mp3");
    ASSERT_TRUE(child.Start({kClipfetch, server.Url("slow/ep.mp3"), target}, &error)) << error;
    const std::string partial = PartialDownloadPath(target, child.Pid());
    for (int i = 0; i < 500 && FileSize(partial) <= 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(FileSize(partial), 0) << "signal " << sig;
    ASSERT_EQ(::kill(child.Pid(), sig), 0);
    EXPECT_EQ(child.Wait(), 128 + sig) << "signal " << sig;
    EXPECT_FALSE(FileExists(partial)) << "signal " << sig;
    EXPECT_FALSE(FileExists(target)) << "signal " << sig;
  }
}
