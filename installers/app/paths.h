#pragma once
// The lexical path join that builds every path of the program.
#include <concepts>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

/// Joins the elements with "/" between them, skipping empty ones, and cleans the
/// result: repeated "/" collapsed, "." elements removed, each ".." removed with
/// the element before it (a ".." at the root is dropped, a leading ".." of a
/// relative path kept), a trailing "/" dropped. Never looks at the file system.
/// No elements, or only empty ones, give ""; elements that cancel out give ".".
std::string joinList(const std::vector<std::string_view>& elems);

/// join("a", "b/", "../c") == "a/c"; see joinList.
template <class... Parts>
  requires(std::convertible_to<const Parts&, std::string_view> && ...)
std::string join(const Parts&... parts) {
  return joinList({std::string_view(parts)...});
}

/// The same for a list built at run time.
std::string join(const std::vector<std::string>& elems);

}  // namespace velmora
