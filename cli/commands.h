// Subcommands of kivrel-cli. argv[0] is the subcommand's name. Exit codes:
// 0 done, 1 failure (message on stderr), 2 usage error.
#pragma once

#include <string>

namespace kivrel {
class CWavPara;
class CWorkMemory;
}  // namespace kivrel

int RunAnalyzeCommand(int argc, char** argv);

// analyze's picture (RenderAnalysisPng, analyze_png.h): 0 when written, else
// the message in *error.
using AnalysisPngRenderer = int (*)(const kivrel::CWorkMemory& work, const kivrel::CWavPara& wave,
                                    bool restoredView, const std::string& path, int width, int height,
                                    std::string* error);
// analyze drawing its --png picture with `renderer`. Without a renderer, a
// --png request returns kAnalyzeNeedsRenderer once the options have been
// checked, before anything is loaded or written.
constexpr int kAnalyzeNeedsRenderer = -1;
int RunAnalyze(int argc, char** argv, AnalysisPngRenderer renderer);
int RunMemosCommand(int argc, char** argv);
int RunImportTrnCommand(int argc, char** argv);
int RunScriptCommand(int argc, char** argv);
int RunFetchMp3Command(int argc, char** argv);
int RunConvertCommand(int argc, char** argv);
int RunSlowCommand(int argc, char** argv);
int RunCompareCommand(int argc, char** argv);
int RunAlignCommand(int argc, char** argv);
int RunWordsCommand(int argc, char** argv);
int RunFeedCommand(int argc, char** argv);
