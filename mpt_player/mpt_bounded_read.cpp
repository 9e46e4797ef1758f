#include "mpt_bounded_read.h"

#include "mpt_state.h"

namespace {

MPTStream ImageStream(int32_t offset, uint32_t max_size, uint8_t stand_in) {
  if (offset < 0 || offset >= kMPTImageBytes) return {MPTData, 0, stand_in};
  uint32_t size = static_cast<uint32_t>(kMPTImageBytes - offset);
  if (size > max_size) size = max_size;
  return {MPTData + offset, size, stand_in};
}

}  // namespace

MPTStream MPTInstrumentAt(int32_t offset) {
  return ImageStream(offset, kMPTImageBytes, kMPTInstrumentStandIn);
}

MPTStream MPTPatternAt(int32_t offset) {
  return ImageStream(offset, 0xFFFF, kMPTPatternStandIn);
}

MPTStream MPTTrackAt(int32_t offset) {
  return ImageStream(offset, kMPTImageBytes, kMPTTrackStandIn);
}
