#pragma once
// A plain RIFF/WAVE reader and writer, for builds without libsndfile (the
// Windows test host). Reads PCM 8/16/24/32-bit and IEEE float 32/64-bit,
// including WAVE_FORMAT_EXTENSIBLE headers; writes PCM 16/24 (clipped at
// full scale) and float 32/64 (every value kept), without a peak chunk.

#include <string>

#include "audio_buffer.h"
#include "audio_file.h"

namespace morvelt::testhost {

bool ReadWavFile(const std::string& path, AudioBuffer& out, std::string* error = nullptr);
bool WriteWavFile(const std::string& path, const AudioBuffer& audio, SampleFormat format, std::string* error = nullptr);

}  // namespace morvelt::testhost
