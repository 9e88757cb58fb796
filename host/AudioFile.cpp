#include "AudioFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include "StopSignals.h"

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
  case SF_FORMAT_W64:
    return "W64";
  case SF_FORMAT_AIFF:
    return "AIFF";
  case SF_FORMAT_CAF:
    return "CAF";
  case SF_FORMAT_FLAC:
    return "FLAC";
  default:
    return "audio";
  }
}

bool IsInputRate(long double rate) {
  return rate >= kMinInputRate && rate <= kMaxInputRate && rate == std::floor(rate);
}

// A rate as a message names it: whole numbers in full, others in their shortest form ("0.5", "1e+30").
std::string RateText(long double rate) {
  char text[64];
  if (std::isfinite(rate) && rate == std::floor(rate) && std::fabs(rate) < 1e15L) {
    std::snprintf(text, sizeof text, "%.0Lf", rate);
    return text;
  }
  const auto end = std::to_chars(text, text + sizeof text, double(rate)).ptr;
  return std::string(text, end);
}

uint64_t BigEndian(const unsigned char* bytes, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i)
    value = value << 8 | bytes[i];
  return value;
}

uint64_t LittleEndian(const unsigned char* bytes, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i)
    value = value << 8 | bytes[i];
  return value;
}

// An 80-bit extended number: sign, 15-bit exponent biased by 16383, 64-bit mantissa with its integer
// bit. The long double holds it exactly.
long double FromExtended(const unsigned char* bytes) {
  const int exponent = int(BigEndian(bytes, 2) & 0x7fff);
  const uint64_t mantissa = BigEndian(bytes + 2, 8);
  long double value = 0.0L;
  if (exponent == 0x7fff)
    value = (mantissa << 1) == 0 ? INFINITY : NAN;
  else
    value = std::ldexp(static_cast<long double>(mantissa), exponent - 16383 - 63);
  return (bytes[0] & 0x80) ? -value : value;
}

// What the header of an AIFF, CAF or WAV file gives before libsndfile reads it: the rate in its own
// encoding, which libsndfile makes a whole number of or refuses without saying what it read, and the
// frames the header claims, which libsndfile cuts to the data present. Nothing for other files.
struct HeaderFacts {
  std::optional<long double> rate;
  std::optional<int64_t> frames;
};

// Reads count bytes at offset; false where the file ends before them.
bool ReadAt(int descriptor, uint64_t offset, unsigned char* bytes, size_t count) {
  for (size_t done = 0; done < count;) {
    const ssize_t got = pread(descriptor, bytes + done, count - done, off_t(offset + done));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return false;
    done += size_t(got);
  }
  return true;
}

HeaderFacts ReadHeaderFacts(int descriptor) {
  HeaderFacts facts;
  unsigned char head[28] = {};
  if (!ReadAt(descriptor, 0, head, 12))
    return facts;
  const auto text = [](const unsigned char* at) {
    return std::string_view(reinterpret_cast<const char*>(at), 4);
  };
  if (text(head) == "caff") {
    // The description chunk comes first: its type, its 64-bit size, then the rate as a double.
    if (text(head + 8) == "desc" && ReadAt(descriptor, 12, head + 12, 16))
      facts.rate = std::bit_cast<double>(BigEndian(head + 20, 8));
    return facts;
  }
  const bool aiff = text(head) == "FORM" && (text(head + 8) == "AIFF" || text(head + 8) == "AIFC");
  const bool wav = (text(head) == "RIFF" || text(head) == "RF64") && text(head + 8) == "WAVE";
  if (!aiff && !wav)
    return facts;
  // The chunks in turn, each padded to an even length. AIFF's common chunk (big-endian) holds the
  // frame count at 2 and the rate, 80-bit extended, at 8. WAV's format chunk (little-endian) holds the
  // rate, 32-bit unsigned, at 4 and the bytes of a frame at 12; the data chunk's size, or for RF64 the
  // one at 8 in its ds64 chunk, gives the frames.
  uint64_t frameBytes = 0;
  uint64_t rf64DataSize = 0;
  for (uint64_t at = 12;;) {
    unsigned char chunk[8];
    if (!ReadAt(descriptor, at, chunk, 8))
      return facts;
    const uint64_t size = aiff ? BigEndian(chunk + 4, 4) : LittleEndian(chunk + 4, 4);
    const uint64_t fieldsAt = at + 8;
    at = fieldsAt + size + (size & 1);
    unsigned char fields[18];
    const auto readFields = [&](uint64_t count) {
      return size >= count && ReadAt(descriptor, fieldsAt, fields, size_t(count));
    };
    if (aiff && text(chunk) == "COMM") {
      if (readFields(18)) {
        facts.frames = int64_t(BigEndian(fields + 2, 4));
        facts.rate = FromExtended(fields + 8);
      }
      return facts;
    }
    if (wav && text(chunk) == "ds64") {
      if (!readFields(16))
        return facts;
      rf64DataSize = LittleEndian(fields + 8, 8);
    } else if (wav && text(chunk) == "fmt ") {
      if (!readFields(14))
        return facts;
      facts.rate = static_cast<long double>(LittleEndian(fields + 4, 4));
      frameBytes = LittleEndian(fields + 12, 2);
    } else if (wav && text(chunk) == "data") {
      // A size of all ones stands for one that RIFF cannot hold, or one not yet known.
      const uint64_t dataSize = size == 0xffffffffu ? rf64DataSize : size;
      if (frameBytes > 0 && dataSize > 0 && dataSize / frameBytes <= uint64_t(INT64_MAX))
        facts.frames = int64_t(dataSize / frameBytes);
      return facts;
    }
  }
}

HeaderFacts ReadHeaderFacts(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    return {};
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0)
    return {};
  const HeaderFacts facts = ReadHeaderFacts(descriptor);
  close(descriptor);
  return facts;
}

// Up to size bytes, fewer only where the stream ends; -1 on an error or once a stop signal came.
ssize_t ReadUpTo(int descriptor, unsigned char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = read(descriptor, bytes + done, size - done);
    if (got < 0 && errno == EINTR && !CaughtStopSignal())
      continue;
    if (got < 0)
      return -1;
    if (got == 0)
      break;
    done += size_t(got);
  }
  return ssize_t(done);
}

bool WriteAll(int descriptor, const unsigned char* bytes, size_t size) {
  for (size_t done = 0; done < size;) {
    const ssize_t wrote = write(descriptor, bytes + done, size - done);
    if (wrote < 0 && errno == EINTR && !CaughtStopSignal())
      continue;
    if (wrote <= 0) {
      if (wrote == 0)
        errno = ENOSPC;
      return false;
    }
    done += size_t(wrote);
  }
  return true;
}

// The first bytes of the containers read, or of an ID3 tag before a FLAC stream.
bool BeginsAsAudio(const unsigned char* head, size_t size) {
  const auto is = [&](size_t at, std::string_view tag) {
    return size >= at + tag.size() && std::memcmp(head + at, tag.data(), tag.size()) == 0;
  };
  return ((is(0, "RIFF") || is(0, "RIFX") || is(0, "RF64")) && is(8, "WAVE")) || is(0, "riff") ||
         (is(0, "FORM") && (is(8, "AIFF") || is(8, "AIFC"))) || is(0, "caff") || is(0, "fLaC") ||
         is(0, "ID3");
}

// A pipe or a device gives its bytes once and cannot seek, where libsndfile must (a CAF's or a FLAC's
// reader seeks, and a W64's makes up a length past the data). Its bytes are kept in a file that has no
// name, in the temporary folder, and read from there: the memory is one buffer, the disk holds the
// input's bytes until the render ends. A stream whose first bytes begin no container is not kept.
int KeepStream(int in, const std::string& path, std::string& error) {
  std::vector<unsigned char> buffer(size_t(1) << 20);
  ssize_t got = ReadUpTo(in, buffer.data(), 12);
  if (got < 0) {
    error = "reading '" + path + "' failed: " + std::strerror(errno);
    return -1;
  }
  if (!BeginsAsAudio(buffer.data(), size_t(got))) {
    error = "cannot read '" + path + "' as an audio file: " +
            (got == 0 ? "it gives no bytes"
                      : "its first bytes are not those of a WAV, RF64, W64, AIFF, CAF or FLAC file");
    return -1;
  }
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  if (ec) {
    error = "cannot keep the input '" + path + "': there is no temporary folder (" + ec.message() + ")";
    return -1;
  }
  const auto cannotKeep = [&] {
    return "cannot keep the input '" + path + "' in the temporary folder '" + folder.string() +
           "': " + std::strerror(errno);
  };
  int kept = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // A file system without nameless files: a name, taken away at once.
  if (kept < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
    std::string name = (folder / "velmo-input-XXXXXX").string();
    kept = mkostemp(name.data(), O_CLOEXEC);
    if (kept >= 0)
      unlink(name.c_str());
  }
  if (kept < 0) {
    error = cannotKeep();
    return -1;
  }
  for (; got > 0; got = ReadUpTo(in, buffer.data(), buffer.size())) {
    if (!WriteAll(kept, buffer.data(), size_t(got))) {
      error = cannotKeep();
      close(kept);
      return -1;
    }
  }
  // libsndfile takes the file from where the descriptor stands.
  if (got < 0 || lseek(kept, 0, SEEK_SET) != 0) {
    error = "reading '" + path + "' failed: " + std::strerror(errno);
    close(kept);
    return -1;
  }
  return kept;
}

} // namespace

std::string InputRateRangeText() {
  return "whole rates from " + std::to_string(kMinInputRate) + " to " + std::to_string(kMaxInputRate) + " Hz";
}

AudioReader::~AudioReader() {
  if (mFile)
    sf_close(mFile);
  if (mKept >= 0)
    close(mKept);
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
  const auto refuseRate = [&](long double rate) {
    error = "'" + path + "' gives a sample rate of " + RateText(rate) + " Hz; velmo-host renders " +
            InputRateRangeText();
    return false;
  };
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))) {
    const int stream = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (stream < 0) {
      error = "cannot read '" + path + "': " + std::strerror(errno);
      return false;
    }
    mKept = KeepStream(stream, path, error);
    close(stream);
    if (mKept < 0)
      return false;
  }
  const HeaderFacts header = mKept >= 0 ? ReadHeaderFacts(mKept) : ReadHeaderFacts(path);
  if (header.rate && !IsInputRate(*header.rate))
    return refuseRate(*header.rate);
  mInfo = SF_INFO{};
  mFile =
      mKept >= 0 ? sf_open_fd(mKept, SFM_READ, &mInfo, SF_FALSE) : sf_open(path.c_str(), SFM_READ, &mInfo);
  if (!mFile) {
    error = "cannot read '" + path + "' as an audio file: " + sf_strerror(nullptr);
    return false;
  }
  const int type = mInfo.format & SF_FORMAT_TYPEMASK;
  if (type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX && type != SF_FORMAT_RF64 && type != SF_FORMAT_W64 &&
      type != SF_FORMAT_AIFF && type != SF_FORMAT_CAF && type != SF_FORMAT_FLAC) {
    error = "'" + path + "' is not a WAV, RF64, W64, AIFF, CAF or FLAC file";
    sf_close(mFile);
    mFile = nullptr;
    return false;
  }
  // The WAV family's headers hold the rate as 32 bits without a sign, which libsndfile keeps in an int.
  const bool unsignedRate =
      type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX || type == SF_FORMAT_RF64 || type == SF_FORMAT_W64;
  const long double rate = unsignedRate ? uint32_t(mInfo.samplerate) : mInfo.samplerate;
  if (!IsInputRate(rate)) {
    sf_close(mFile);
    mFile = nullptr;
    return refuseRate(rate);
  }
  // libsndfile counts only the frames present; the header's claim is kept for the report.
  mHeaderFrames = header.frames.value_or(-1);
  // Integer input reads as float within -1..1; no clipping of float input.
  sf_command(mFile, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  sf_command(mFile, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
  return true;
}

std::string AudioReader::FormatText() const {
  return ContainerText(mInfo.format) + ", " + SubtypeText(mInfo.format);
}

namespace {

// libsndfile may return less than asked before the end of a stream: read on until the data ends. On
// an error, got holds the frames read before it.
template <typename T, typename ReadFunction>
int64_t ReadFully(SNDFILE* file, int channels, T* interleaved, int64_t frames, int64_t& got,
                  ReadFunction read) {
  got = 0;
  while (got < frames) {
    const sf_count_t n = read(file, interleaved + got * channels, frames - got);
    if (sf_error(file) != SF_ERR_NO_ERROR)
      return -1;
    if (n <= 0)
      break;
    got += n;
  }
  return got;
}

// libsndfile's text for the file's error without its "Error : " and its full stop.
std::string ReasonText(SNDFILE* file) {
  std::string reason = sf_strerror(file);
  if (reason.rfind("Error : ", 0) == 0)
    reason.erase(0, 8);
  if (!reason.empty() && reason.back() == '.')
    reason.pop_back();
  return reason;
}

} // namespace

int64_t AudioReader::Read(float* interleaved, int64_t frames) {
  int64_t got = 0;
  const int64_t result = ReadFully(mFile, mInfo.channels, interleaved, frames, got, sf_readf_float);
  return Counted(result, got);
}

int64_t AudioReader::Read(double* interleaved, int64_t frames) {
  int64_t got = 0;
  const int64_t result = ReadFully(mFile, mInfo.channels, interleaved, frames, got, sf_readf_double);
  return Counted(result, got);
}

int64_t AudioReader::Counted(int64_t result, int64_t got) {
  if (result < 0)
    mReadFailure =
        "reading the input failed at frame " + std::to_string(mFramesRead + got) + ": " + ReasonText(mFile);
  mFramesRead += got;
  return result;
}

bool OutputFormatForPath(const std::string& path, bool precision64, int& sndfileFormat, SampleFormat& sample,
                         std::string& error) {
  const std::string extension = Lower(std::filesystem::path(path).extension().string());
  if (extension == ".wav") {
    sndfileFormat = SF_FORMAT_WAV;
  } else if (extension == ".rf64") {
    sndfileFormat = SF_FORMAT_RF64;
  } else if (extension == ".w64") {
    sndfileFormat = SF_FORMAT_W64;
  } else if (extension == ".caf") {
    sndfileFormat = SF_FORMAT_CAF;
  } else if (extension == ".aif" || extension == ".aiff") {
    sndfileFormat = SF_FORMAT_AIFF;
  } else if (extension == ".flac") {
    if (precision64) {
      error = "FLAC holds no 64-bit samples: write the 64-bit output as .wav, .rf64, .w64, .aiff or .caf";
      return false;
    }
    sndfileFormat = SF_FORMAT_FLAC;
    sample = SampleFormat::kPCM24;
    sndfileFormat |= SF_FORMAT_PCM_24;
    return true;
  } else {
    error = "output '" + path + "' needs the extension .wav, .rf64, .w64, .aif, .aiff, .caf or .flac";
    return false;
  }
  sample = precision64 ? SampleFormat::kFloat64 : SampleFormat::kFloat32;
  sndfileFormat |= precision64 ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT;
  return true;
}

bool PlanOutputFormat(const std::string& path, bool precision64, int channels, int64_t expectedFrames,
                      OutputFormat& format, std::string& error) {
  format = OutputFormat{};
  if (!OutputFormatForPath(path, precision64, format.sndfileFormat, format.sample, error))
    return false;
  format.bytesPerSample = format.sample == SampleFormat::kFloat64 ? 8
                          : format.sample == SampleFormat::kPCM24 ? 3
                                                                  : 4;
  const int container = format.sndfileFormat & SF_FORMAT_TYPEMASK;
  if (container != SF_FORMAT_WAV && container != SF_FORMAT_AIFF)
    return true;
  const bool known = expectedFrames >= 0;
  const bool tooLarge =
      known && uint64_t(expectedFrames) > kClassicDataLimit / uint64_t(channels * format.bytesPerSample);
  if (container == SF_FORMAT_AIFF) {
    if (tooLarge) {
      error = "the output '" + path + "' would hold " + std::to_string(expectedFrames) +
              " frames, and AIFF holds at most 4 GiB; write .wav (RF64 past 4 GiB), .rf64, .w64 or .caf";
      return false;
    }
    format.dataLimit = kClassicDataLimit;
    return true;
  }
  // A WAV whose size is not known before the end, or claimed past what RIFF holds, starts as RF64
  // and is turned back into plain WAV if it ends within what RIFF holds.
  if (tooLarge || !known) {
    format.sndfileFormat = (format.sndfileFormat & ~SF_FORMAT_TYPEMASK) | SF_FORMAT_RF64;
    format.wavAsRf64 = true;
  } else {
    format.dataLimit = kClassicDataLimit;
  }
  return true;
}

std::string FollowLinks(const std::string& path) {
  std::filesystem::path current(path);
  // As many links as the system itself follows.
  for (int i = 0; i < 40; ++i) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(current, ec))
      break;
    const std::filesystem::path target = std::filesystem::read_symlink(current, ec);
    if (ec)
      break;
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return current.string();
}

FileIdentity IdentifyFile(const std::string& path) {
  FileIdentity identity;
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
    identity.exists = true;
    identity.folder = S_ISDIR(info.st_mode);
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    return identity;
  }
  // Absolute first: a relative name none of whose parts exists would otherwise stay relative, and
  // differ from the same file named from the root.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(FollowLinks(path), ec);
  identity.resolved = std::filesystem::weakly_canonical(absolute, ec).string();
  if (ec)
    identity.resolved = absolute.lexically_normal().string();
  return identity;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  if (a.exists != b.exists)
    return false;
  return a.exists ? a.device == b.device && a.inode == b.inode : a.resolved == b.resolved;
}

namespace {

// The owner and group of the file replaced, as far as the process may set them: root both, an owner a
// group of theirs; what it may not set stays the process's own.
bool KeepOwner(int descriptor, const struct stat& existing, std::string& error) {
  const auto refused = [] { return errno == EPERM || errno == EINVAL; }; // EINVAL: no such id here
  if (fchown(descriptor, existing.st_uid, existing.st_gid) == 0)
    return true;
  if (refused() && (fchown(descriptor, uid_t(-1), existing.st_gid) == 0 || refused()))
    return true;
  error = std::strerror(errno);
  return false;
}

} // namespace

PendingFile::PendingFile(std::string path, Writing writing) : mPath(std::move(path)), mWriting(writing) {}

PendingFile::~PendingFile() {
  Discard();
}

bool PendingFile::Open(std::string& error) {
  if (mDescriptor >= 0)
    return true;
  // A device or a pipe is opened by the name given: the links of /proc/self/fd, which /dev/stdout
  // and the shell's >(cmd) lead through, name a pipe or a socket as "pipe:[N]", which no folder holds.
  struct stat existing {};
  if (stat(mPath.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
    mTarget = mPath;
    return OpenInPlace(existing, error);
  }
  mTarget = FollowLinks(mPath);
  // Links that lead round in a loop have no target to write, and the link is not to be replaced.
  struct stat link {};
  if (lstat(mTarget.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    error = "cannot write '" + mPath + "': " + std::strerror(ELOOP);
    return false;
  }
  const bool exists = stat(mTarget.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    error = "'" + mPath + "' is a folder";
    return false;
  }
  if (exists && !S_ISREG(existing.st_mode))
    return OpenInPlace(existing, error);
  if (!CheckReplaceable(exists ? &existing : nullptr, error))
    return false;
  mReplaces = exists;
  // A name of its own for every pending file, even two for the same final path.
  static std::atomic<int> count{0};
  const std::filesystem::path final(mTarget);
  for (;;) {
    const int n = count++;
    const std::string suffix = ".part-" + std::to_string(getpid()) + (n ? "-" + std::to_string(n) : "");
    // A final name near the longest a name can be leaves the temporary name only part of it.
    const std::string name = final.filename().string().substr(0, NAME_MAX - 1 - suffix.size());
    mTemporary = (final.parent_path() / ("." + name + suffix)).string();
    mDescriptor = open(mTemporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (mDescriptor >= 0 || errno != EEXIST)
      break;
  }
  if (mDescriptor < 0) {
    error = "cannot write '" + mPath + "': " + std::strerror(errno);
    mTemporary.clear();
    return false;
  }
  if (exists && !KeepOwner(mDescriptor, existing, error)) {
    error = "cannot give '" + mPath + "' its owner: " + error;
    Discard();
    return false;
  }
  // After the owner, whose change clears the set-user and set-group bits.
  if (exists && fchmod(mDescriptor, existing.st_mode & 07777) != 0) {
    error = "cannot give '" + mPath + "' its permissions: " + std::strerror(errno);
    Discard();
    return false;
  }
  return true;
}

// A device or a pipe, which has no folder to rename in and nothing to keep. It is opened without
// waiting: a pipe that nobody reads would hold open() until a reader came.
bool PendingFile::OpenInPlace(const struct stat& existing, std::string& error) {
  const bool pipe = S_ISFIFO(existing.st_mode);
  if (S_ISSOCK(existing.st_mode) || (pipe && mWriting == Writing::kRewrittenAtTheEnd)) {
    error = "'" + mPath + "' cannot be rewritten at the end: it is a " + (pipe ? "pipe" : "socket") +
            "; write the output to a file";
    return false;
  }
  mDescriptor = open(mTarget.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (mDescriptor < 0) {
    error = "cannot write '" + mPath +
            "': " + (pipe && errno == ENXIO ? "nothing reads the pipe" : std::strerror(errno));
    return false;
  }
  // A pipe reached through /proc/self/fd opens even when nothing reads it; poll says so.
  pollfd polled{mDescriptor, POLLOUT, 0};
  if (pipe && poll(&polled, 1, 0) == 1 && (polled.revents & POLLERR)) {
    error = "cannot write '" + mPath + "': nothing reads the pipe";
    Discard();
    return false;
  }
  const int flags = fcntl(mDescriptor, F_GETFL);
  if (flags < 0 || fcntl(mDescriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = "cannot write '" + mPath + "': " + std::strerror(errno);
    Discard();
    return false;
  }
  if (mWriting == Writing::kRewrittenAtTheEnd && lseek(mDescriptor, 0, SEEK_CUR) < 0) {
    error = "'" + mPath + "' cannot be rewritten at the end (" + std::strerror(errno) +
            "): write the output to a file";
    Discard();
    return false;
  }
  return true;
}

// What would stop the rename at the end, checked before any work: a name longer than the folder
// holds, a folder the user may not write, an existing file the user may not write (as a program that
// opens it for writing would find), or one that a shared folder lets only its owner replace.
bool PendingFile::CheckReplaceable(const struct stat* existing, std::string& error) const {
  const std::filesystem::path final(mTarget);
  const std::string folder = final.has_parent_path() ? final.parent_path().string() : ".";
  const std::string name = final.filename().string();
  long nameMax = pathconf(folder.c_str(), _PC_NAME_MAX);
  if (nameMax <= 0)
    nameMax = NAME_MAX;
  if (name.size() > size_t(nameMax)) {
    error = "cannot write '" + mPath + "': its name is " + std::to_string(name.size()) +
            " bytes long, and a name here holds at most " + std::to_string(nameMax);
    return false;
  }
  if (mTarget.size() >= PATH_MAX) {
    error = "cannot write '" + mPath + "': its path is " + std::to_string(mTarget.size()) +
            " bytes long, and a path holds at most " + std::to_string(PATH_MAX - 1);
    return false;
  }
  struct stat folderInfo {};
  if (stat(folder.c_str(), &folderInfo) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
    error = "cannot write '" + mPath + "': there is no folder '" + folder + "'";
    return false;
  }
  if (!S_ISDIR(folderInfo.st_mode) || faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    error = "cannot write '" + mPath + "': the folder '" + folder + "' is not writable (" +
            std::strerror(errno) + ")";
    return false;
  }
  if (!existing)
    return true;
  if (faccessat(AT_FDCWD, mTarget.c_str(), W_OK, AT_EACCESS) != 0) {
    error = "cannot write '" + mPath + "': the file is not writable (" + std::strerror(errno) + ")";
    return false;
  }
  const uid_t user = geteuid();
  if ((folderInfo.st_mode & S_ISVTX) && user != 0 && existing->st_uid != user && folderInfo.st_uid != user) {
    error = "cannot write '" + mPath + "': the file belongs to another user, and only its owner may " +
            "replace it in the folder '" + folder + "'";
    return false;
  }
  return true;
}

bool PendingFile::Finish(std::string& error) {
  if (!mPending || mFinished)
    return true;
  if (mDescriptor < 0) {
    error = "'" + mPath + "' was never written";
    return false;
  }
  // The data reaches the disk before the name moves, so that a crash cannot lose both old and new.
  if (!mTemporary.empty() && fsync(mDescriptor) != 0) {
    error = "writing '" + mPath + "' failed: " + std::strerror(errno);
    return false;
  }
  const int closed = close(mDescriptor);
  mDescriptor = -1;
  if (closed != 0) {
    error = "writing '" + mPath + "' failed: " + std::strerror(errno);
    Discard();
    return false;
  }
  mFinished = true;
  return true;
}

bool PendingFile::Commit(std::string& error) {
  if (!mPending)
    return true;
  if (!Finish(error))
    return false;
  if (!mTemporary.empty() && std::rename(mTemporary.c_str(), mTarget.c_str()) != 0) {
    error = "cannot move the finished output to '" + mPath + "': " + std::strerror(errno);
    Discard();
    return false;
  }
  mPending = false;
  return true;
}

void PendingFile::Discard() {
  if (mDescriptor >= 0)
    close(mDescriptor);
  mDescriptor = -1;
  if (mPending && !mTemporary.empty())
    unlink(mTemporary.c_str());
  mPending = false;
}

bool CommitTogether(const std::vector<PendingFile*>& files, std::string& error) {
  for (PendingFile* file : files) {
    if (!file->Finish(error))
      return false;
  }
  for (size_t failed = 0; failed < files.size(); ++failed) {
    if (files[failed]->Commit(error))
      continue;
    for (size_t i = 0; i < files.size(); ++i) {
      if (i == failed && files.size() == 1)
        break;
      const std::string name = "'" + files[i]->Path() + "'";
      error += (i ? ", " : "; ") + name +
               (i < failed || files[i]->TemporaryPath().empty() ? " holds this run's output"
                : files[i]->ReplacesAFile()                     ? " is as it was"
                                                                : " was not made");
    }
    return false;
  }
  return true;
}

namespace {

using Io = AudioWriter::Io;

sf_count_t IoLength(void* data) {
  struct stat info {};
  return fstat(static_cast<Io*>(data)->descriptor, &info) == 0 ? sf_count_t(info.st_size) : 0;
}

sf_count_t IoSeek(sf_count_t offset, int whence, void* data) {
  return sf_count_t(lseek(static_cast<Io*>(data)->descriptor, off_t(offset), whence));
}

sf_count_t IoRead(void* buffer, sf_count_t count, void* data) {
  const ssize_t got = read(static_cast<Io*>(data)->descriptor, buffer, size_t(count));
  return got < 0 ? 0 : sf_count_t(got);
}

sf_count_t IoWrite(const void* buffer, sf_count_t count, void* data) {
  Io& io = *static_cast<Io*>(data);
  sf_count_t done = 0;
  while (done < count) {
    const ssize_t wrote = write(io.descriptor, static_cast<const char*>(buffer) + done, size_t(count - done));
    if (wrote < 0 && errno == EINTR && !CaughtStopSignal())
      continue;
    if (wrote <= 0) {
      if (io.error == 0)
        io.error = wrote < 0 ? errno : ENOSPC;
      break;
    }
    done += wrote;
  }
  return done;
}

sf_count_t IoTell(void* data) {
  return sf_count_t(lseek(static_cast<Io*>(data)->descriptor, 0, SEEK_CUR));
}

} // namespace

AudioWriter::~AudioWriter() {
  if (mFile)
    sf_close(mFile);
}

bool AudioWriter::Open(PendingFile& pending, const OutputFormat& format, int channels, int sampleRate,
                       std::string& error) {
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = sampleRate;
  info.format = format.sndfileFormat;
  mPath = pending.Path();
  if (!sf_format_check(&info)) {
    error = "cannot write this format to '" + mPath + "'";
    return false;
  }
  if (!pending.Open(error))
    return false;
  mIo = Io{pending.Descriptor(), 0};
  mFormat = format;
  mChannels = channels;
  SF_VIRTUAL_IO io{IoLength, IoSeek, IoRead, IoWrite, IoTell};
  mFile = sf_open_virtual(&io, SFM_WRITE, &info, &mIo);
  if (!mFile) {
    error = "cannot write '" + mPath + "': " + (mIo.error ? std::strerror(mIo.error) : sf_strerror(nullptr));
    return false;
  }
  if (format.wavAsRf64)
    sf_command(mFile, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  // Integer output clips at full scale rather than wrapping around.
  sf_command(mFile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return true;
}

bool AudioWriter::Fail(int64_t written, int64_t frames, std::string& error) {
  if (written == frames && mIo.error == 0)
    return true;
  error = "writing '" + mPath + "' failed: " + (mIo.error ? std::strerror(mIo.error) : sf_strerror(mFile));
  return false;
}

// An integer format has no sample for a NaN, and libsndfile's encoder fails without a reason. What
// lies beyond full scale is clipped to it (-1 and 8388607 / 8388608 for 24 bits) and counted.
template <typename T>
bool AudioWriter::CheckIntegerSamples(const T* interleaved, int64_t frames, std::string& error) {
  if (mFormat.sample != SampleFormat::kPCM24)
    return true;
  const int64_t firstFrame = int64_t(mDataBytes / uint64_t(mChannels * mFormat.bytesPerSample));
  const T* const end = interleaved + frames * mChannels;
  const T* const nan = std::find_if(interleaved, end, [](T sample) { return std::isnan(sample); });
  if (nan != end) {
    error = "the output's sample at frame " + std::to_string(firstFrame + (nan - interleaved) / mChannels) +
            " is not a number, which FLAC cannot hold: write .wav, .rf64, .w64, .aiff or .caf";
    return false;
  }
  constexpr T kHighest = T(8388607.0 / 8388608.0);
  for (const T* sample = interleaved; sample != end; ++sample) {
    if ((*sample > kHighest || *sample < T(-1)) && mClippedSamples++ == 0)
      mFirstClippedFrame = firstFrame + (sample - interleaved) / mChannels;
  }
  return true;
}

bool AudioWriter::CountData(int64_t frames, std::string& error) {
  const uint64_t bytes = uint64_t(frames) * uint64_t(mChannels * mFormat.bytesPerSample);
  if (mFormat.dataLimit && mDataBytes + bytes > mFormat.dataLimit) {
    error = "the output '" + mPath +
            "' passes the 4 GiB its container holds: the input holds more audio than its header claimed; "
            "write .rf64, .w64 or .caf";
    return false;
  }
  mDataBytes += bytes;
  return true;
}

bool AudioWriter::Write(const float* interleaved, int64_t frames, std::string& error) {
  if (!CheckIntegerSamples(interleaved, frames, error) || !CountData(frames, error))
    return false;
  return Fail(sf_writef_float(mFile, interleaved, frames), frames, error);
}

bool AudioWriter::Write(const double* interleaved, int64_t frames, std::string& error) {
  if (!CheckIntegerSamples(interleaved, frames, error) || !CountData(frames, error))
    return false;
  return Fail(sf_writef_double(mFile, interleaved, frames), frames, error);
}

bool AudioWriter::Close(std::string& error) {
  if (!mFile)
    return true;
  const int result = sf_close(mFile);
  mFile = nullptr;
  if (mIo.error != 0) {
    error = "finishing '" + mPath + "' failed: " + std::strerror(mIo.error);
    return false;
  }
  if (result != 0) {
    error = "finishing '" + mPath + "' failed: " + sf_error_number(result);
    return false;
  }
  // libsndfile turns an RF64 file back into WAV when it ends below 4 GiB.
  if (mFormat.wavAsRf64)
    mWavWrittenAsRf64 = IoLength(&mIo) >= sf_count_t(0xffffffffu);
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
  if (!pending.Open(error))
    return false;
  Io io{pending.Descriptor(), 0};
  if (IoWrite(data.data(), sf_count_t(data.size()), &io) != sf_count_t(data.size())) {
    error = "writing '" + pending.Path() + "' failed: " + std::strerror(io.error ? io.error : EIO);
    return false;
  }
  return true;
}

} // namespace host
