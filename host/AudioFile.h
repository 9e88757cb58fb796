// Audio files through libsndfile (WAV, AIFF, FLAC), and output files that appear only when complete.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

namespace host {

class AudioReader {
public:
  AudioReader() = default;
  AudioReader(const AudioReader&) = delete;
  AudioReader& operator=(const AudioReader&) = delete;
  ~AudioReader();

  bool Open(const std::string& path, std::string& error);
  int Channels() const { return mInfo.channels; }
  int SampleRate() const { return mInfo.samplerate; }
  int64_t Frames() const { return mInfo.frames; }
  // "WAV, 24-bit integer" and the like.
  std::string FormatText() const;

  // Reads up to frames interleaved frames; returns the count read (0 at the end, -1 on an error).
  int64_t Read(float* interleaved, int64_t frames);
  int64_t Read(double* interleaved, int64_t frames);

private:
  SNDFILE* mFile = nullptr;
  SF_INFO mInfo{};
};

enum class SampleFormat { kFloat32, kFloat64, kPCM24 };

// The container that an output path's extension names, with the sample format a render writes to
// it: 32-bit float for WAV and AIFF (64-bit for precision 64), 24-bit for FLAC, which has no float.
bool OutputFormatForPath(const std::string& path, bool precision64, int& sndfileFormat, SampleFormat& sample,
                         std::string& error);

// An output written under a temporary name beside its final path and renamed into place by Commit,
// so that a failed or interrupted run leaves no half-written file; otherwise the destructor removes
// the temporary file.
class PendingFile {
public:
  explicit PendingFile(std::string path);
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  const std::string& Path() const { return mPath; }
  const std::string& TemporaryPath() const { return mTemporary; }
  bool Commit(std::string& error);
  void Discard();

private:
  std::string mPath;
  std::string mTemporary;
  bool mPending = true;
};

class AudioWriter {
public:
  AudioWriter() = default;
  AudioWriter(const AudioWriter&) = delete;
  AudioWriter& operator=(const AudioWriter&) = delete;
  ~AudioWriter();

  // Opens the temporary file of pending.
  bool Open(const PendingFile& pending, int sndfileFormat, SampleFormat sample, int channels, int sampleRate,
            std::string& error);
  bool Write(const float* interleaved, int64_t frames, std::string& error);
  bool Write(const double* interleaved, int64_t frames, std::string& error);
  // Finishes the file (headers written); false when that failed.
  bool Close(std::string& error);

private:
  SNDFILE* mFile = nullptr;
};

// A whole file's bytes, and writing bytes under a temporary name.
bool ReadWholeFile(const std::string& path, std::vector<char>& data, size_t maxSize, std::string& error);
bool WriteWholeFile(PendingFile& pending, const std::vector<char>& data, std::string& error);

} // namespace host
