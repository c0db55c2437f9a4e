// The order and the choice of the port list, as plain functions: the names
// are sorted by character codes, position by position (so "COM10" comes
// before "COM2"), and the previously selected entry is found again by exact
// comparison.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tarvex {

// The most names the list takes from the system, in the system's own order.
inline constexpr std::size_t kMaxListedPorts = 20;

// Ascending by plain character-code comparison; no numeric order, no case
// folding.
void SortPortNames(std::vector<std::string>& names);

// Position of the first name equal to `selected`, or nothing when
// `selected` is empty or not in the list.
[[nodiscard]] std::optional<std::size_t> FindPortName(const std::vector<std::string>& names,
                                                      const std::string& selected);

}  // namespace tarvex
