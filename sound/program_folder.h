// The folder of the running program, where the recording file is kept.
#pragma once

#include <optional>
#include <string>

namespace kivrel {

// The folder of the executable, without a trailing "/"; nothing when the
// system does not tell.
std::optional<std::string> ExecutableFolder();

}  // namespace kivrel
