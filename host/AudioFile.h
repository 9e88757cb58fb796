// Audio files through libsndfile (WAV, RF64, W64, AIFF, CAF, FLAC), and output files that appear only
// when complete.
#pragma once

#include <sndfile.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// The sample rates an input may have: whole numbers of Hz in this range. The signal path keeps its
// response and its noise floor from 1 Hz to well past 10 MHz, and every output container carries them.
constexpr int kMinInputRate = 1;
constexpr int kMaxInputRate = 10000000;
// "whole rates from 1 to 10000000 Hz"
std::string InputRateRangeText();

class AudioReader {
public:
  AudioReader() = default;
  AudioReader(const AudioReader&) = delete;
  AudioReader& operator=(const AudioReader&) = delete;
  ~AudioReader();

  // Refuses a file whose header gives a rate outside the input range, naming the rate. A pipe or a
  // device is read to its end first, into a temporary file that has no name, and read as that file.
  bool Open(const std::string& path, std::string& error);
  int Channels() const { return mInfo.channels; }
  int SampleRate() const { return mInfo.samplerate; }
  // The frame count that the header claims; the data may end sooner.
  int64_t ClaimedFrames() const { return std::max<int64_t>(mInfo.frames, mHeaderFrames); }
  // False when the header gives no count (a FLAC stream whose total is 0, say).
  bool ClaimKnown() const { return mInfo.frames >= 0 && mInfo.frames < SF_COUNT_MAX; }
  // While the claim is known, the most frames a read gives: the claim cut to the data in the file.
  int64_t MostFrames() const { return mInfo.frames; }
  // "WAV, 24-bit integer" and the like.
  std::string FormatText() const;

  // Reads up to frames interleaved frames, fewer only where the data ends; returns the count read
  // (0 at the end, -1 on an error).
  int64_t Read(float* interleaved, int64_t frames);
  int64_t Read(double* interleaved, int64_t frames);
  // After a read that failed: "reading the input failed at frame N: " and libsndfile's reason.
  const std::string& ReadFailure() const { return mReadFailure; }

private:
  int64_t Counted(int64_t result, int64_t got);

  SNDFILE* mFile = nullptr;
  SF_INFO mInfo{};
  int64_t mHeaderFrames = -1; // as the header claims them, where libsndfile cut the claim short
  int64_t mFramesRead = 0;
  std::string mReadFailure;
  int mKept = -1; // the bytes of a pipe or a device, kept in a temporary file
};

enum class SampleFormat { kFloat32, kFloat64, kPCM24 };

// The container that an output path's extension names, with the sample format a render writes to
// it: 32-bit float for WAV and AIFF (64-bit for precision 64), 24-bit for FLAC, which has no float.
bool OutputFormatForPath(const std::string& path, bool precision64, int& sndfileFormat, SampleFormat& sample,
                         std::string& error);

// What a RIFF WAV or an AIFF file holds of audio data, with room for its header chunks.
constexpr uint64_t kClassicDataLimit = 0xffffffffu - 4096u;

// How an output is written, given the frames it is expected to hold (-1: not known before the end).
struct OutputFormat {
  int sndfileFormat = 0;
  SampleFormat sample = SampleFormat::kFloat32;
  int bytesPerSample = 4;
  uint64_t dataLimit = 0; // bytes of audio data the container holds; 0: no limit
  // A .wav whose data the header claims too large for RIFF, or does not give, is begun as RF64 and
  // becomes a plain WAV if it ends small enough: a header may overstate.
  bool wavAsRf64 = false;
};
bool PlanOutputFormat(const std::string& path, bool precision64, int channels, int64_t expectedFrames,
                      OutputFormat& format, std::string& error);

// The path with every symbolic link at its end followed, as far as the links go.
std::string FollowLinks(const std::string& path);

// A file by its identity: the same file under any spelling or through any link.
struct FileIdentity {
  bool exists = false;
  bool folder = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string resolved; // where a file that does not exist yet would be made
};
FileIdentity IdentifyFile(const std::string& path);
bool SameFile(const FileIdentity& a, const FileIdentity& b);

// An output written under a temporary name beside its final file and renamed into place by Commit,
// so that a failed or interrupted run leaves no half-written file; otherwise the destructor removes
// the temporary file. Through a link the link's target is written and the link kept; an existing
// file keeps its permission bits, and its owner and group where the process may set them; a device,
// or a pipe that something reads, is written in place.
class PendingFile {
public:
  // How the output is written: from start to end once, or with its header written over at the end,
  // which a pipe or a terminal cannot take.
  enum class Writing { kOnce, kRewrittenAtTheEnd };

  explicit PendingFile(std::string path, Writing writing = Writing::kOnce);
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  const std::string& Path() const { return mPath; }
  // Empty while not open, and for a file written in place.
  const std::string& TemporaryPath() const { return mTemporary; }
  // Checks that the final file can be replaced as the user may replace it (its name's length, the
  // folder's and an existing file's permissions), then makes the temporary file (a name no other
  // pending file has) or opens the device. Nothing blocks: a pipe that nobody reads is refused.
  bool Open(std::string& error);
  int Descriptor() const { return mDescriptor; }
  // The data on the disk and the file closed; nothing is replaced yet.
  bool Finish(std::string& error);
  // Finishes the file if it is not yet, then moves it into place.
  bool Commit(std::string& error);
  void Discard();
  // Whether a file stood at the final path when the temporary was made.
  bool ReplacesAFile() const { return mReplaces; }

private:
  bool OpenInPlace(const struct stat& existing, std::string& error);
  bool CheckReplaceable(const struct stat* existing, std::string& error) const;

  std::string mPath;
  Writing mWriting;
  std::string mTarget;
  std::string mTemporary;
  int mDescriptor = -1;
  bool mPending = true;
  bool mFinished = false;
  bool mReplaces = false;
};

// Finishes every file, then moves them into place in their order, so that no old file is replaced
// unless every new one is complete. When a move fails, the message says which files hold this run's
// output and which are as they were.
bool CommitTogether(const std::vector<PendingFile*>& files, std::string& error);

class AudioWriter {
public:
  AudioWriter() = default;
  AudioWriter(const AudioWriter&) = delete;
  AudioWriter& operator=(const AudioWriter&) = delete;
  ~AudioWriter();

  // Writes into pending, which is opened if it is not yet. Every container's sizes are written over
  // its header at the end, so pending is made Writing::kRewrittenAtTheEnd, which refuses what cannot be.
  bool Open(PendingFile& pending, const OutputFormat& format, int channels, int sampleRate,
            std::string& error);
  bool Write(const float* interleaved, int64_t frames, std::string& error);
  bool Write(const double* interleaved, int64_t frames, std::string& error);
  // Finishes the file (headers written); false when that failed.
  bool Close(std::string& error);
  // After Close: whether a .wav came out as RF64 because its data passed what RIFF holds.
  bool WavWrittenAsRf64() const { return mWavWrittenAsRf64; }
  // The samples an integer format held at full scale because they lay beyond it (infinities
  // included), and the frame of the first; -1 when none was.
  int64_t ClippedSamples() const { return mClippedSamples; }
  int64_t FirstClippedFrame() const { return mFirstClippedFrame; }

  // libsndfile's way into the file, through the descriptor.
  struct Io {
    int descriptor = -1;
    int error = 0; // errno of the first failed write
  };

private:
  bool Fail(int64_t written, int64_t frames, std::string& error);
  // Counts the frames' bytes against what the container holds; false past it.
  bool CountData(int64_t frames, std::string& error);
  template <typename T> bool CheckIntegerSamples(const T* interleaved, int64_t frames, std::string& error);

  SNDFILE* mFile = nullptr;
  Io mIo;
  std::string mPath;
  OutputFormat mFormat;
  int mChannels = 0;
  uint64_t mDataBytes = 0;
  bool mWavWrittenAsRf64 = false;
  int64_t mClippedSamples = 0;
  int64_t mFirstClippedFrame = -1;
};

// A whole file's bytes, and writing bytes under a temporary name.
bool ReadWholeFile(const std::string& path, std::vector<char>& data, size_t maxSize, std::string& error);
bool WriteWholeFile(PendingFile& pending, const std::vector<char>& data, std::string& error);

} // namespace host
