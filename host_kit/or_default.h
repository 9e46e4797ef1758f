// The operation a host's table gives, or the kit's default where the table leaves it out.
#pragma once

template <typename Operation>
constexpr Operation OrDefault(Operation given, Operation fallback) {
  return given != nullptr ? given : fallback;
}
