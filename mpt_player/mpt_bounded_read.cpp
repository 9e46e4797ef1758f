#include "mpt_bounded_read.h"

#include "mpt_state.h"

namespace {

BoundedBytes ImageRun(int32_t offset, uint32_t max_size, uint8_t stand_in) {
  if (offset < 0) return {MPTData, 0, 0, stand_in};  // before the image: nothing, not its start
  BoundedBytes run = BoundedRunOf(MPTData, kMPTImageBytes, offset, stand_in);
  // For patterns this matters only at offset 0, where 65,536 bytes become 65,535.
  if (run.size > max_size) run.size = max_size;
  return run;
}

}  // namespace

BoundedBytes MPTInstrumentAt(int32_t offset) {
  return ImageRun(offset, kMPTImageBytes, kMPTInstrumentStandIn);
}

BoundedBytes MPTPatternAt(int32_t offset) {
  return ImageRun(offset, 0xFFFF, kMPTPatternStandIn);
}

BoundedBytes MPTTrackAt(int32_t offset) {
  return ImageRun(offset, kMPTImageBytes, kMPTTrackStandIn);
}
