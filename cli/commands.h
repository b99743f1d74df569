// Subcommands of kivrel-cli. argv[0] is the subcommand's name. Exit codes:
// 0 done, 1 failure (message on stderr), 2 usage error.
#pragma once

int RunAnalyzeCommand(int argc, char** argv);
int RunMemosCommand(int argc, char** argv);
int RunImportTrnCommand(int argc, char** argv);
int RunScriptCommand(int argc, char** argv);
int RunFetchMp3Command(int argc, char** argv);
int RunConvertCommand(int argc, char** argv);
int RunSlowCommand(int argc, char** argv);
int RunCompareCommand(int argc, char** argv);
int RunAlignCommand(int argc, char** argv);
