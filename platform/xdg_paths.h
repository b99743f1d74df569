// The learner's own folders for Kivrel, as desktops lay them out: settings
// under $XDG_CONFIG_HOME, the log under $XDG_STATE_HOME, takes being recorded
// under $XDG_CACHE_HOME, each in a "kivrel" folder created on demand.
#pragma once

#include <optional>
#include <string>

namespace kivrel {

enum class XdgKind { kConfig, kState, kCache };

// `envValue` is the kind's $XDG_*_HOME (used only when it is an absolute
// path); otherwise the kind's default under `home` (.config, .local/state,
// .cache). The "kivrel" folder inside it is created (private to the learner)
// with its missing parents; nothing when no such folder can be written.
std::optional<std::string> KivrelFolder(XdgKind kind, const std::string& envValue, const std::string& home);

// The same from this process's environment.
std::optional<std::string> KivrelFolder(XdgKind kind);

}  // namespace kivrel
