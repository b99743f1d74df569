// Ctrl-C, a hangup or a kill in a command-line program: what it was writing
// is removed, then the program dies by the same signal, so that the shell
// (and a loop over episodes in it) sees an interrupted program and stops,
// where an ordinary exit status would let the loop go on.
#pragma once

#include <atomic>
#include <string>

namespace kivrel {

// Handlers for SIGINT, SIGHUP and SIGTERM: they remove every file
// registered below and die by the signal.
void InstallInterruptHandling();

// For a program that cancels its work itself (children to stop, a chain to
// unwind): from now on the handlers only set `flag` and note the signal; the
// program cleans up and then calls DieIfInterrupted.
void CancelOnInterrupt(std::atomic<bool>* flag);

// The signal received since CancelOnInterrupt, 0 for none.
int PendingInterrupt();

// Dies by the signal noted, after removing the registered files; returns
// when there was none.
void DieIfInterrupted();

// Files to remove if the program is interrupted before it forgets them
// again: the temporaries of temp_file.h register themselves.
void RegisterCleanupFile(const std::string& path);
void ForgetCleanupFile(const std::string& path);

}  // namespace kivrel
