// The sound the module hands to its host, as the host's records spell it: PCM at one rate and
// one sample size, in blocks of a fixed number of frames, mono or stereo.
#pragma once

constexpr int kSampleRate = 44100;
constexpr int kBitsPerSample = 16;
constexpr int kBytesPerSample = kBitsPerSample / 8;
constexpr int kBlockFrames = 576;
constexpr int kMaxOutputChannels = 2;  // one per chip
// A full block of the largest kind: 576 stereo frames.
constexpr int kMaxBlockBytes = kBlockFrames * kMaxOutputChannels * kBytesPerSample;

// SetVolume's argument that asks an output module to keep the volume it has.
constexpr int kVolumeUnchanged = -666;
