// How a canvas reaches the main window: every popup command, the end of a
// shape drag and a click on the stretch become one command request, which the
// window routes through its command table (the guard, then the handler); and
// one query, whether a command would run now, greys the popup's items.
#pragma once

#include <string>

#include "session/command_guard.h"

namespace kivrel {

// A command with what it refers to: the memo and item a shape carries (item
// 0 is the whole memo), where a memo is added and its text (UTF-8), a priority.
struct CanvasRequest {
  WindowCommand command;
  int memoNo = -1;
  int itemNo = 0;
  int x = 0, y = 0;
  int priority = 0;
  std::string text;
};

class IProcMemoListener {
 public:
  virtual ~IProcMemoListener() = default;
  virtual void RunCommand(const CanvasRequest& request) = 0;
  virtual bool CommandEnabled(WindowCommand command) const = 0;
};

}  // namespace kivrel
