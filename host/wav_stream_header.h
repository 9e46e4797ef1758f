// The header of a WAV streamed where nothing can be rewritten at the end (a pipe, a FIFO), which
// libsndfile refuses to write there: 16-bit PCM, its RIFF and data sizes 0xffffffff, the value
// readers take for "up to the end of the stream", and the title and software in a LIST INFO
// chunk before the samples, which follow as little-endian 16-bit frames.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> WavStreamHeader(int channels, int sample_rate, const std::string& title,
                                     const std::string& software);
