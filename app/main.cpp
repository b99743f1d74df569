// Kivrel: the window program. --version and --help answer before the toolkit
// starts, so that they work on a server without a display.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/my_app.h"
#include "platform/command_line.h"
#include "platform/version.h"

wxIMPLEMENT_APP_NO_MAIN(kivrel::MyApp);

namespace {

void PrintHelp() {
  std::fputs(
      "usage: kivrel [SOUND.wav | MEMOS.wmo | TRANSCRIPT.trn]\n"
      "\n"
      "Opens the Kivrel window, and the file if one is given.\n"
      "\n"
      "options:\n"
      "  -h, --help     show this help and exit\n"
      "      --version  show the version and exit\n"
      "  --             the next argument is a file even if it starts with '-'\n"
      "\n"
      "GTK's own options (--display=DISPLAY, --class, --name) are passed to the toolkit.\n"
      "\n"
      "Batch analysis without a window: kivrel-cli --help.\n",
      stdout);
}

// GTK's own options (--display=:1, --class, --gtk-module ...): left for the
// toolkit, which takes them out before the window sees its arguments.
bool IsToolkitOption(const char* arg, bool* takesNext) {
  *takesNext = false;
  for (const char* name : {"--display", "--name", "--class", "--gtk-module", "--gdk-debug", "--gtk-debug"}) {
    const size_t n = std::strlen(name);
    if (!std::strncmp(arg, name, n) && (arg[n] == '=' || arg[n] == '\0')) {
      *takesNext = arg[n] == '\0';
      return true;
    }
  }
  return !std::strcmp(arg, "--g-fatal-warnings");
}

const char kUsage[] = "usage: kivrel [SOUND.wav | MEMOS.wmo | TRANSCRIPT.trn]\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> toolkit{argv[0]}, ours{argv[0]};
  for (int i = 1; i < argc; ++i) {
    bool takesNext = false;
    if (!std::strcmp(argv[i], "--")) {
      for (; i < argc; ++i) ours.push_back(argv[i]);
      break;
    }
    if (IsToolkitOption(argv[i], &takesNext)) {
      toolkit.push_back(argv[i]);
      if (takesNext && i + 1 < argc) toolkit.push_back(argv[++i]);
    } else {
      ours.push_back(argv[i]);
    }
  }
  std::vector<kivrel::Argument> args;
  std::string error;
  if (!kivrel::SplitArguments(int(ours.size()), ours.data(), {{"--version", false}}, &args, &error))
    return kivrel::ReportUsageError("kivrel", error, kUsage);
  std::vector<std::string> files;
  for (const kivrel::Argument& a : args) {
    if (a.name == "--help") {
      PrintHelp();
      return kivrel::FinishStandardOutput("kivrel", 0);
    }
    if (a.name == "--version") {
      std::printf("kivrel %s\n", KIVREL_VERSION);
      return kivrel::FinishStandardOutput("kivrel", 0);
    }
    files.push_back(a.value);
  }
  if (files.size() > 1)
    return kivrel::ReportUsageError("kivrel", "one file at a time: the window opens a single episode", kUsage);
  // The window's own arguments: the toolkit's options, then the file (GTK
  // would take a "--" out of the list it was given, and the toolkit then
  // loses the copy it made of it).
  std::vector<char*> wxArgs = toolkit;
  if (!files.empty()) wxArgs.push_back(files[0].data());
  wxArgs.push_back(nullptr);
  kivrel::MyApp::PrepareEnvironment();
  int wxArgc = static_cast<int>(wxArgs.size()) - 1;
  return wxEntry(wxArgc, wxArgs.data());
}
