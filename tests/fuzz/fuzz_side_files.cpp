// Any bytes as the learner's side files next to a sound ("-ScriptUrl.txt" and
// "-Mp3Url.txt"): the first line is read within its limit and nothing past its
// line break, the address after a tag is exactly what follows the tag less its
// trailing space, and opening an episode through either file ends with the
// right question or message and no download started.
//
// The input is the side file up to its first NUL byte; what follows the NUL,
// if anything, is the page the script "download" returns.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "download/mp3_chain.h"
#include "download/side_files.h"
#include "platform/file_util.h"
#include "platform/prompter.h"
#include "scripts/script_loader.h"
#include "scripts/script_sites.h"

using namespace kivrel;

namespace {

class NoView : public Mp3ChainView {
 public:
  void ShowMp3Progress(Mp3Stage, const std::string&) override { ++shown; }
  void HideMp3Progress(Mp3Stage) override {}
  void ReopenAfterDecode() override {}
  int shown = 0;
};

// One scratch folder per run: the episode's base path and a folder with
// stand-ins for the helper programs (never started: every question is
// answered No before a program would run). In memory when the machine has
// /dev/shm: the edited script is written with fsync, which on a disk would
// slow every run down to a few dozen inputs a second.
struct Scratch {
  std::string folder, bin, base;
  Scratch() {
    char shm[] = "/dev/shm/kivrel-fuzz-side-XXXXXX";
    char tmp[] = "/tmp/kivrel-fuzz-side-XXXXXX";
    const char* made = ::mkdtemp(shm);
    if (!made) made = ::mkdtemp(tmp);
    if (!made) std::abort();
    folder = made;
    bin = folder + "/bin";
    base = folder + "/ep";
    if (::mkdir(bin.c_str(), 0755) != 0) std::abort();
    for (const char* name : {Mp3Chain::kDownloaderName, Mp3Chain::kDecoderName}) {
      const std::string path = bin + "/" + name;
      if (!WriteFile(path, "#!/bin/sh\nexit 1\n")) std::abort();
      ::chmod(path.c_str(), 0755);
    }
  }
  ~Scratch() {
    for (const char* name : {"/bin/clipfetch", "/bin/lame", "/ep-ScriptUrl.txt", "/ep-Mp3Url.txt",
                             "/ep-DownloadedScript.txt", "/ep-EditedScript.txt"})
      ::unlink((folder + name).c_str());
    ::rmdir(bin.c_str());
    ::rmdir(folder.c_str());
  }
  static bool WriteFile(const std::string& path, std::string_view bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
  }
  ProgramSearch Programs() const {
    ProgramSearch search;
    search.folders = {bin};
    search.path = bin;
    return search;
  }
  static const Scratch& Get() {
    static const Scratch scratch;
    return scratch;
  }
};

bool IsTrailingSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

void CheckAddress(std::string_view line, std::string_view tag) {
  std::string address = "unchanged";
  const bool found = AddressAfterTag(line, tag, &address);
  const size_t at = line.find(tag);
  if (found != (at != std::string_view::npos)) __builtin_trap();
  if (!found) {
    if (address != "unchanged") __builtin_trap();
    return;
  }
  const std::string_view rest = line.substr(at + tag.size());
  if (rest.substr(0, address.size()) != address) __builtin_trap();
  if (!address.empty() && IsTrailingSpace(address.back())) __builtin_trap();
  for (size_t i = address.size(); i < rest.size(); ++i)
    if (!IsTrailingSpace(rest[i])) __builtin_trap();
}

void CheckFirstLine(const std::string& path, std::string_view file, size_t limit) {
  const FirstLine line = ReadFirstLine(path, limit);
  if (file.empty()) {
    if (line.status != FirstLineStatus::kUnreadable || !line.text.empty()) __builtin_trap();
    return;
  }
  std::string_view expected = file.substr(0, limit);
  const size_t nl = expected.find('\n');
  if (nl != std::string_view::npos) expected = expected.substr(0, nl + 1);
  if (line.status != FirstLineStatus::kOk || line.text != expected) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Scratch& scratch = Scratch::Get();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string_view file = input.substr(0, nul);
  const std::string_view page =
      nul == std::string_view::npos ? std::string_view("<html><body><p>Hello.</p></body></html>\n")
                                    : input.substr(nul + 1);

  const std::string scriptUrl = scratch.base + kScriptUrlSuffix;
  const std::string mp3Url = scratch.base + "-Mp3Url.txt";
  const std::string downloaded = scratch.base + kDownloadedScriptSuffix;
  const std::string edited = scratch.base + kEditedScriptSuffix;
  RemoveFile(downloaded);
  RemoveFile(edited);
  if (!Scratch::WriteFile(scriptUrl, file) || !Scratch::WriteFile(mp3Url, file)) std::abort();

  // The usual limit, and a short one that can cut a line or a tag.
  CheckFirstLine(scriptUrl, file, kSideFileLineLimit);
  CheckFirstLine(scriptUrl, file, 1 + size % 23);
  if (ReadFirstLine(scratch.base + "-Missing.txt").status != FirstLineStatus::kMissing) __builtin_trap();

  const FirstLine first = ReadFirstLine(scriptUrl);
  for (const ScriptSiteInfo& info : ScriptSites()) CheckAddress(first.text, info.tag);
  CheckAddress(first.text, "[Mp3]=");

  // The script: a known site is fetched from its address, then cut; anything
  // else stops with a message and fetches nothing.
  {
    ScriptedPrompter prompter({PromptAnswer::kYes});
    CollectedLog log;
    ScriptLoader loader(prompter, log.Sink(), scratch.Programs());
    int fetches = 0;
    std::string fetchedFrom;
    loader.SetFetcher([&](const std::string& url, const std::string& path, FetchFailure*) {
      ++fetches;
      fetchedFrom = url;
      return Scratch::WriteFile(path, page);
    });
    loader.LoadScript(scratch.base);
    const auto site = file.empty() ? std::nullopt : FindScriptSite(first.text);
    if (!site) {
      if (fetches != 0 || !prompter.Asked().empty()) __builtin_trap();
    } else {
      std::string address;
      AddressAfterTag(first.text, InfoOf(*site).tag, &address);
      if (fetches != 1 || fetchedFrom != address || prompter.Asked().size() != 1) __builtin_trap();
      // A page with no script in it leaves no edited script, and says so.
      bool saidEmpty = false;
      for (const std::string& line : log.Texts())
        saidEmpty = saidEmpty || line.rfind("スクリプトの本文がページに見つかりませんでした。", 0) == 0;
      if (PathExists(edited) == saidEmpty) __builtin_trap();
    }
  }

  // The MP3: with no WAV and no MP3 beside the base path, a line with the tag
  // asks before downloading; any other line stops with a message.
  {
    NoView view;
    ScriptedPrompter prompter({PromptAnswer::kNo});
    CollectedLog log;
    Mp3Chain chain(view, prompter, log.Sink(), scratch.Programs());
    if (chain.PrepareMp3Source(scratch.base)) __builtin_trap();
    if (chain.Busy() || view.shown != 0) __builtin_trap();
    const bool tagged = first.text.find("[Mp3]=") != std::string::npos;
    if (prompter.Asked().size() != (tagged ? 1u : 0u)) __builtin_trap();
    const std::string last = log.Texts().empty() ? std::string() : log.Texts().back();
    const char* expected = file.empty() ? "internal error"
                           : tagged     ? "mp3音源をダウンロードしません"
                                        : "Mp3音源以外のダウンロードには対応していません";
    if (last != expected) __builtin_trap();
  }
  return 0;
}
