#pragma once
// Reading and writing sound files with libsndfile.

#include <string>

#include "audio_buffer.h"

namespace morvelt::testhost {

enum class SampleFormat { Pcm16, Pcm24, Float32, Float64 };

// Reads any file libsndfile knows into planar doubles (PCM scaled to
// +-1). False with `error` set when the file cannot be read.
bool ReadAudioFile(const std::string& path, AudioBuffer& out, std::string* error = nullptr);

// Writes a WAV file. PCM formats clip at full scale; the float formats keep
// every value as it is (the WAV header is written without peak chunk).
bool WriteAudioFile(const std::string& path, const AudioBuffer& audio, SampleFormat format,
                    std::string* error = nullptr);

// "pcm16", "pcm24", "float" (or "float32"), "double" (or "float64").
bool ParseSampleFormat(const std::string& text, SampleFormat& out);

}  // namespace morvelt::testhost
