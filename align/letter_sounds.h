// Pronunciations by rule for words the pronouncing dictionary lacks: English
// spelling read left to right with the common letter groups, a silent final
// e and the soft c and g, common beginnings (un, re) and endings (ed, ness,
// fied) read apart from their stem. Rough, but close enough for the aligner to find the
// word where it is spoken instead of leaving a hole in the line.
#pragma once

#include <string>

namespace kivrel {

// The phones (the en-us model's set, blank-separated) of a lower-case word;
// empty when it has no letters.
std::string PhonesByRule(const std::string& word);

}  // namespace kivrel
