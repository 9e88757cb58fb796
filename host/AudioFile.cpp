#include "AudioFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace host {

namespace {

std::string Lower(std::string text) {
  for (char& c : text)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string SubtypeText(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
  case SF_FORMAT_PCM_S8:
  case SF_FORMAT_PCM_U8:
    return "8-bit integer";
  case SF_FORMAT_PCM_16:
    return "16-bit integer";
  case SF_FORMAT_PCM_24:
    return "24-bit integer";
  case SF_FORMAT_PCM_32:
    return "32-bit integer";
  case SF_FORMAT_FLOAT:
    return "32-bit float";
  case SF_FORMAT_DOUBLE:
    return "64-bit float";
  default:
    return "compressed";
  }
}

std::string ContainerText(int format) {
  switch (format & SF_FORMAT_TYPEMASK) {
  case SF_FORMAT_WAV:
    return "WAV";
  case SF_FORMAT_WAVEX:
    return "WAV";
  case SF_FORMAT_RF64:
    return "RF64";
  case SF_FORMAT_AIFF:
    return "AIFF";
  case SF_FORMAT_FLAC:
    return "FLAC";
  default:
    return "audio";
  }
}

} // namespace

AudioReader::~AudioReader() {
  if (mFile)
    sf_close(mFile);
}

bool AudioReader::Open(const std::string& path, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    error = "input file '" + path + "' does not exist";
    return false;
  }
  if (std::filesystem::is_directory(path, ec)) {
    error = "input '" + path + "' is a folder, not an audio file";
    return false;
  }
  mInfo = SF_INFO{};
  mFile = sf_open(path.c_str(), SFM_READ, &mInfo);
  if (!mFile) {
    error = "cannot read '" + path + "' as an audio file: " + sf_strerror(nullptr);
    return false;
  }
  const int type = mInfo.format & SF_FORMAT_TYPEMASK;
  if (type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX && type != SF_FORMAT_RF64 && type != SF_FORMAT_AIFF &&
      type != SF_FORMAT_FLAC) {
    error = "'" + path + "' is not a WAV, AIFF or FLAC file";
    sf_close(mFile);
    mFile = nullptr;
    return false;
  }
  if (mInfo.samplerate <= 0) {
    error = "'" + path + "' gives no valid sample rate";
    sf_close(mFile);
    mFile = nullptr;
    return false;
  }
  // Integer input reads as float within -1..1; no clipping of float input.
  sf_command(mFile, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  sf_command(mFile, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
  return true;
}

std::string AudioReader::FormatText() const {
  return ContainerText(mInfo.format) + ", " + SubtypeText(mInfo.format);
}

int64_t AudioReader::Read(float* interleaved, int64_t frames) {
  const sf_count_t read = sf_readf_float(mFile, interleaved, frames);
  return sf_error(mFile) != SF_ERR_NO_ERROR ? -1 : int64_t(read);
}

int64_t AudioReader::Read(double* interleaved, int64_t frames) {
  const sf_count_t read = sf_readf_double(mFile, interleaved, frames);
  return sf_error(mFile) != SF_ERR_NO_ERROR ? -1 : int64_t(read);
}

bool OutputFormatForPath(const std::string& path, bool precision64, int& sndfileFormat, SampleFormat& sample,
                         std::string& error) {
  const std::string extension = Lower(std::filesystem::path(path).extension().string());
  if (extension == ".wav") {
    sndfileFormat = SF_FORMAT_WAV;
  } else if (extension == ".aif" || extension == ".aiff") {
    sndfileFormat = SF_FORMAT_AIFF;
  } else if (extension == ".flac") {
    if (precision64) {
      error = "FLAC holds no 64-bit samples: write the 64-bit output as .wav or .aiff";
      return false;
    }
    sndfileFormat = SF_FORMAT_FLAC;
    sample = SampleFormat::kPCM24;
    sndfileFormat |= SF_FORMAT_PCM_24;
    return true;
  } else {
    error = "output '" + path + "' needs the extension .wav, .aif, .aiff or .flac";
    return false;
  }
  sample = precision64 ? SampleFormat::kFloat64 : SampleFormat::kFloat32;
  sndfileFormat |= precision64 ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT;
  return true;
}

PendingFile::PendingFile(std::string path) : mPath(std::move(path)) {
  const std::filesystem::path final(mPath);
  mTemporary = (final.parent_path() / ("." + final.filename().string() + ".part-" + std::to_string(getpid())))
                   .string();
}

PendingFile::~PendingFile() {
  Discard();
}

bool PendingFile::Commit(std::string& error) {
  if (!mPending)
    return true;
  if (std::rename(mTemporary.c_str(), mPath.c_str()) != 0) {
    error = "cannot move the finished output to '" + mPath + "': " + std::strerror(errno);
    return false;
  }
  mPending = false;
  return true;
}

void PendingFile::Discard() {
  if (mPending)
    std::remove(mTemporary.c_str());
  mPending = false;
}

AudioWriter::~AudioWriter() {
  if (mFile)
    sf_close(mFile);
}

bool AudioWriter::Open(const PendingFile& pending, int sndfileFormat, SampleFormat, int channels,
                       int sampleRate, std::string& error) {
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = sampleRate;
  info.format = sndfileFormat;
  if (!sf_format_check(&info)) {
    error = "cannot write this format to '" + pending.Path() + "'";
    return false;
  }
  mFile = sf_open(pending.TemporaryPath().c_str(), SFM_WRITE, &info);
  if (!mFile) {
    error = "cannot write '" + pending.Path() + "': " + sf_strerror(nullptr);
    return false;
  }
  // Integer output clips at full scale rather than wrapping around.
  sf_command(mFile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return true;
}

bool AudioWriter::Write(const float* interleaved, int64_t frames, std::string& error) {
  if (sf_writef_float(mFile, interleaved, frames) != frames) {
    error = std::string("writing the output failed: ") + sf_strerror(mFile);
    return false;
  }
  return true;
}

bool AudioWriter::Write(const double* interleaved, int64_t frames, std::string& error) {
  if (sf_writef_double(mFile, interleaved, frames) != frames) {
    error = std::string("writing the output failed: ") + sf_strerror(mFile);
    return false;
  }
  return true;
}

bool AudioWriter::Close(std::string& error) {
  if (!mFile)
    return true;
  const int result = sf_close(mFile);
  mFile = nullptr;
  if (result != 0) {
    error = std::string("finishing the output failed: ") + sf_error_number(result);
    return false;
  }
  return true;
}

bool ReadWholeFile(const std::string& path, std::vector<char>& data, size_t maxSize, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    error = "file '" + path + "' does not exist";
    return false;
  }
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    error = "cannot read '" + path + "': " + ec.message();
    return false;
  }
  if (size > maxSize) {
    error = "'" + path + "' is larger than " + std::to_string(maxSize) + " bytes";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  data.resize(size_t(size));
  if (!in || !in.read(data.data(), std::streamsize(data.size()))) {
    error = "cannot read '" + path + "'";
    return false;
  }
  return true;
}

bool WriteWholeFile(PendingFile& pending, const std::vector<char>& data, std::string& error) {
  std::ofstream out(pending.TemporaryPath(), std::ios::binary | std::ios::trunc);
  if (!out) {
    error = "cannot write '" + pending.Path() + "': " + std::strerror(errno);
    return false;
  }
  out.write(data.data(), std::streamsize(data.size()));
  out.close();
  if (!out) {
    error = "writing '" + pending.Path() + "' failed";
    return false;
  }
  return true;
}

} // namespace host
