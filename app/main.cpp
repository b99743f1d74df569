// Kivrel: the window program. --version and --help answer before the toolkit
// starts, so that they work on a server without a display.
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/my_app.h"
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
      "Batch analysis without a window: kivrel-cli --help.\n",
      stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // The window takes one file; options of our own come before it.
  std::vector<char*> args{argv[0]};
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!optionsEnded && !std::strcmp(a, "--")) {
      optionsEnded = true;
    } else if (!optionsEnded && (!std::strcmp(a, "--help") || !std::strcmp(a, "-h"))) {
      PrintHelp();
      return 0;
    } else if (!optionsEnded && !std::strcmp(a, "--version")) {
      std::printf("kivrel %s\n", KIVREL_VERSION);
      return 0;
    } else {
      args.push_back(argv[i]);
    }
  }
  args.push_back(nullptr);
  kivrel::MyApp::PrepareEnvironment();
  int wxArgc = static_cast<int>(args.size()) - 1;
  return wxEntry(wxArgc, args.data());
}
