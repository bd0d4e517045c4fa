#pragma once
// A selection of components: its text form on the command line and its check
// against the catalogue.
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace velmora {

/// The ids of a selection value: "all" (exactly) gives componentIDs(uninstall);
/// anything else is cut at every ",", each piece trimmed of Unicode white space
/// at both ends, and the empty pieces dropped. Order and duplicates stay; nothing
/// is checked against the catalogue.
std::vector<std::string> parseIDs(std::string_view value, bool uninstall);

/// The ids joined by "," (the form of VELMORA_ONLY, the usage text and the
/// list of allowed ids): "" for none.
std::string joinIDs(const std::vector<std::string>& ids);

/// The outcome of known: the accepted ids, or the error (and no ids).
struct selection {
  std::vector<std::string> ids;
  error err;
};

/// Checks ids against the catalogue, byte for byte: legacy ids only when
/// uninstall. The first id not allowed gives "noma’lum qism <quoted id> (bor
/// qismlar: <allowed ids joined by ",">)"; an empty list gives "hech qaysi qism
/// tanlanmagan". On success ids is a copy of the input, order and duplicates kept.
selection known(const std::vector<std::string>& ids, bool uninstall);

/// s in double quotes with Go-style escapes: \" \\ \a \b \f \n \r \t \v, other
/// controls, DEL and each byte outside valid UTF-8 as \xNN, other characters
/// that are not printable (Unicode letters, marks, numbers, punctuation, symbols
/// and the ASCII blank) as \uNNNN or \UNNNNNNNN; hex digits in lower case.
std::string quote(std::string_view s);

}  // namespace velmora
