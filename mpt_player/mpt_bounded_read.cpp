#include "mpt_bounded_read.h"

#include "mpt_state.h"

namespace {

BoundedBytes ImageRun(const uint8_t* image, int32_t offset, uint32_t max_size, uint8_t stand_in) {
  if (offset < 0) return {image, 0, 0, stand_in};  // before the image: nothing, not its start
  BoundedBytes run = BoundedRunOf(image, kMPTImageBytes, offset, stand_in);
  // Shortens only a pattern at offset 0, from 65,536 bytes to 65,535; any later start leaves no
  // more than that.
  if (run.size > max_size) run.size = max_size;
  return run;
}

}  // namespace

BoundedBytes MPTInstrumentAt(const MptState& s, int32_t offset) {
  return ImageRun(s.MPTData, offset, kMPTImageBytes, kMPTInstrumentStandIn);
}

BoundedBytes MPTPatternAt(const MptState& s, int32_t offset) {
  return ImageRun(s.MPTData, offset, 0xFFFF, kMPTPatternStandIn);
}

BoundedBytes MPTTrackAt(const MptState& s, int32_t offset) {
  return ImageRun(s.MPTData, offset, kMPTImageBytes, kMPTTrackStandIn);
}
