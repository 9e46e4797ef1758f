// The search over the channels' deadlines, for the emulator's event loop: the earliest one,
// the channels due at an instant, and the writes. `deadlines` is the loop's array of
// kMaxChannels deadlines, aligned to 16 bytes.
#pragma once
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <smmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

// The search reads the deadlines four lanes at a time right after an event moved one, and a
// wide load of a just-stored narrow value waits until the store reaches the cache; so a
// deadline is written as a whole group of four lanes, which the next load takes at once.
#if defined(__SSE2__)
alignas(16) constexpr int32_t kLaneMask[4][4] = {
    {-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, -1}};

inline void SetDeadline(int32_t* deadlines, int c, int32_t due) {
  auto* group = reinterpret_cast<__m128i*>(deadlines + (c & ~3));
  const __m128i lane = _mm_load_si128(reinterpret_cast<const __m128i*>(kLaneMask[c & 3]));
  const __m128i kept = _mm_andnot_si128(lane, _mm_load_si128(group));
  _mm_store_si128(group, _mm_or_si128(kept, _mm_and_si128(lane, _mm_set1_epi32(due))));
}
#elif defined(__wasm_simd128__)
inline void SetDeadline(int32_t* deadlines, int c, int32_t due) {
  int32_t* const group = deadlines + (c & ~3);
  const v128_t lane = wasm_i32x4_eq(wasm_i32x4_make(0, 1, 2, 3), wasm_i32x4_splat(c & 3));
  wasm_v128_store(group, wasm_v128_bitselect(wasm_i32x4_splat(due), wasm_v128_load(group), lane));
}
#else
inline void SetDeadline(int32_t* deadlines, int c, int32_t due) {
  deadlines[c] = due;
}
#endif

// The search over the channels' deadlines runs on every channel event, so it uses four-lane
// integer compares where the processor has them.
#if defined(__SSE2__)
// Most processors have the four-lane signed minimum of SSE4.1; the loop is built twice, with
// and without it, and EmulatePokeys picks one at run time.
template <bool kSse41>
inline __m128i Min32(__m128i a, __m128i b);

template <>
inline __m128i Min32<false>(__m128i a, __m128i b) {
  const __m128i a_greater = _mm_cmpgt_epi32(a, b);
  return _mm_or_si128(_mm_and_si128(a_greater, b), _mm_andnot_si128(a_greater, a));
}

template <>
__attribute__((target("sse4.1"))) inline __m128i Min32<true>(__m128i a, __m128i b) {
  return _mm_min_epi32(a, b);
}

template <int kChannels, bool kSse41>
inline int32_t EarliestDeadline(const int32_t* deadlines) {
  __m128i m = _mm_load_si128(reinterpret_cast<const __m128i*>(deadlines));
  if constexpr (kChannels == 8) {
    m = Min32<kSse41>(m, _mm_load_si128(reinterpret_cast<const __m128i*>(deadlines + 4)));
  }
  m = Min32<kSse41>(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
  m = Min32<kSse41>(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(m);
}

// Lanes of a four-channel group by the group's four bits of a channel mask.
alignas(16) constexpr int32_t kBitsToLanes[16][4] = {
    {0, 0, 0, 0},   {-1, 0, 0, 0},   {0, -1, 0, 0},   {-1, -1, 0, 0},
    {0, 0, -1, 0},  {-1, 0, -1, 0},  {0, -1, -1, 0},  {-1, -1, -1, 0},
    {0, 0, 0, -1},  {-1, 0, 0, -1},  {0, -1, 0, -1},  {-1, -1, 0, -1},
    {0, 0, -1, -1}, {-1, 0, -1, -1}, {0, -1, -1, -1}, {-1, -1, -1, -1}};

inline __m128i LanesOf(uint32_t channels, int first) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(kBitsToLanes[(channels >> first) & 15]));
}

// The earliest deadline of the channels outside `skipped`.
template <int kChannels, bool kSse41>
inline int32_t EarliestDeadlineOutside(const int32_t* deadlines, uint32_t skipped) {
  const __m128i never = _mm_set1_epi32(0x7fffffff);
  const auto group = [&](int first) {
    const __m128i lanes = LanesOf(skipped, first);
    const __m128i due = _mm_load_si128(reinterpret_cast<const __m128i*>(deadlines + first));
    return _mm_or_si128(_mm_andnot_si128(lanes, due), _mm_and_si128(lanes, never));
  };
  __m128i m = group(0);
  if constexpr (kChannels == 8) m = Min32<kSse41>(m, group(4));
  m = Min32<kSse41>(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
  m = Min32<kSse41>(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(m);
}

// Sets the deadline of every channel in `channels`.
template <int kChannels>
inline void SetDeadlines(int32_t* deadlines, uint32_t channels, int32_t due) {
  const __m128i when = _mm_set1_epi32(due);
  for (int first = 0; first < kChannels; first += 4) {
    auto* group = reinterpret_cast<__m128i*>(deadlines + first);
    const __m128i lanes = LanesOf(channels, first);
    _mm_store_si128(group, _mm_or_si128(_mm_andnot_si128(lanes, _mm_load_si128(group)),
                                        _mm_and_si128(lanes, when)));
  }
}

template <int kChannels>
inline uint32_t ChannelsDueAt(const int32_t* deadlines, int32_t t) {
  const __m128i when = _mm_set1_epi32(t);
  const auto lanes_equal = [&](int first) {
    const __m128i due = _mm_load_si128(reinterpret_cast<const __m128i*>(deadlines + first));
    return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(due, when))));
  };
  if constexpr (kChannels == 8) return lanes_equal(0) | lanes_equal(4) << 4;
  return lanes_equal(0);
}
#elif defined(__wasm_simd128__)
// WebAssembly's four-lane signed minimum; kSse41 chooses nothing here.
inline v128_t LoadDeadlines(const int32_t* deadlines, int first) {
  return wasm_v128_load(deadlines + first);
}

inline int32_t LowestLane(v128_t m) {
  m = wasm_i32x4_min(m, wasm_i32x4_shuffle(m, m, 2, 3, 0, 1));
  m = wasm_i32x4_min(m, wasm_i32x4_shuffle(m, m, 1, 0, 3, 2));
  return wasm_i32x4_extract_lane(m, 0);
}

template <int kChannels, bool kSse41>
inline int32_t EarliestDeadline(const int32_t* deadlines) {
  v128_t m = LoadDeadlines(deadlines, 0);
  if constexpr (kChannels == 8) m = wasm_i32x4_min(m, LoadDeadlines(deadlines, 4));
  return LowestLane(m);
}

// Lanes of a four-channel group by the group's four bits of a channel mask.
inline v128_t LanesOf(uint32_t channels, int first) {
  const v128_t bits = wasm_i32x4_splat(static_cast<int32_t>(channels >> first));
  const v128_t lane_bits = wasm_i32x4_make(1, 2, 4, 8);
  return wasm_i32x4_eq(wasm_v128_and(bits, lane_bits), lane_bits);
}

// The earliest deadline of the channels outside `skipped`.
template <int kChannels, bool kSse41>
inline int32_t EarliestDeadlineOutside(const int32_t* deadlines, uint32_t skipped) {
  const v128_t never = wasm_i32x4_splat(0x7fffffff);
  const auto group = [&](int first) {
    return wasm_v128_bitselect(never, LoadDeadlines(deadlines, first), LanesOf(skipped, first));
  };
  v128_t m = group(0);
  if constexpr (kChannels == 8) m = wasm_i32x4_min(m, group(4));
  return LowestLane(m);
}

// Sets the deadline of every channel in `channels`.
template <int kChannels>
inline void SetDeadlines(int32_t* deadlines, uint32_t channels, int32_t due) {
  const v128_t when = wasm_i32x4_splat(due);
  for (int first = 0; first < kChannels; first += 4) {
    const v128_t kept = LoadDeadlines(deadlines, first);
    wasm_v128_store(deadlines + first, wasm_v128_bitselect(when, kept, LanesOf(channels, first)));
  }
}

template <int kChannels>
inline uint32_t ChannelsDueAt(const int32_t* deadlines, int32_t t) {
  const v128_t when = wasm_i32x4_splat(t);
  const auto lanes_equal = [&](int first) {
    return wasm_i32x4_bitmask(wasm_i32x4_eq(LoadDeadlines(deadlines, first), when));
  };
  if constexpr (kChannels == 8) return lanes_equal(0) | lanes_equal(4) << 4;
  return lanes_equal(0);
}
#else
template <int kChannels, bool kSse41>
inline int32_t EarliestDeadline(const int32_t* deadlines) {
  int32_t t = deadlines[0];
  for (int c = 1; c < kChannels; ++c) t = deadlines[c] < t ? deadlines[c] : t;
  return t;
}

template <int kChannels, bool kSse41>
inline int32_t EarliestDeadlineOutside(const int32_t* deadlines, uint32_t skipped) {
  int32_t t = 0x7fffffff;
  for (int c = 0; c < kChannels; ++c) {
    t = (skipped >> c & 1) == 0 && deadlines[c] < t ? deadlines[c] : t;
  }
  return t;
}

template <int kChannels>
inline void SetDeadlines(int32_t* deadlines, uint32_t channels, int32_t due) {
  for (int c = 0; c < kChannels; ++c) {
    if (channels >> c & 1) deadlines[c] = due;
  }
}

template <int kChannels>
inline uint32_t ChannelsDueAt(const int32_t* deadlines, int32_t t) {
  uint32_t due = 0;
  for (int c = 0; c < kChannels; ++c) due |= static_cast<uint32_t>(deadlines[c] == t) << c;
  return due;
}
#endif
