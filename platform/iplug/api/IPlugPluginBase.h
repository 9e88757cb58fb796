// The plug-in's base: configuration texts and identifiers, presets, and the saved state of the
// parameters and the editor size.
#pragma once

#include <string>
#include <vector>

#include "IGEditorDelegate.h"
#include "IPlugByteChunk.h"
#include "IPlugStructs.h"

namespace iplug {

class IPluginBase : public igraphics::IGEditorDelegate {
public:
  explicit IPluginBase(const Config& config);
  ~IPluginBase() override;

  const char* GetPluginName() const { return mPluginName.c_str(); }
  const char* GetProductName() const { return mProductName.c_str(); }
  const char* GetMfrName() const { return mMfrName.c_str(); }
  const char* GetBundleID() const { return mBundleID.c_str(); }
  int GetPluginVersion() const { return mVersion; }
  int GetUniqueID() const { return mUniqueID; }
  int GetMfrID() const { return mMfrID; }
  EIPlugPluginType GetPluginType() const { return mPluginType; }
  bool HasUI() const { return mHasUI; }
  bool DoesStateChunks() const { return mStateChunks; }
  bool GetHostResize() const { return mHostResize; }

  int NPresets() const { return int(mPresetNames.size()); }
  const char* GetPresetName(int index) const;

  // The state hooks. The framework's own state is the parameters alone.
  virtual bool SaveState(IByteChunk& chunk) const { return SerializeParams(chunk); }
  // Returns the position after the last value read, or -1 when the data ran out.
  virtual int LoadState(const IByteChunk& chunk, int startPos) { return UnserializeParams(chunk, startPos); }

  // Appends every parameter's value, index 0 up, as 8 raw bytes each; true when every append succeeded.
  bool SerializeParams(IByteChunk& chunk) const;
  // Reads the values back from startPos while 8 bytes remain for each: a parameter whose value is
  // missing keeps its current value, like every parameter after it, and the position becomes -1.
  // Each value read is constrained; one that is not a number is refused and the parameter keeps
  // its value. Then calls the parameter-change hook for every index. Returns the position after
  // the last value read, or -1.
  int UnserializeParams(const IByteChunk& chunk, int startPos);

  // The editor-size record: width and height (int32) and scale (float32) of the open editor, or
  // the remembered ones while no editor is open.
  bool SerializeEditorSize(IByteChunk& chunk) const;
  // Reads the record back; a field that cannot be read counts as 0 and the position becomes -1.
  // With no editor open the values become the remembered size; an open editor is resized to them,
  // on its own thread, only when width, height and scale are non-zero. Returns the position after
  // them, or -1.
  int UnserializeEditorSize(const IByteChunk& chunk, int startPos);

  // Calls the parameter-change hook for every index, 0 up.
  void OnParamReset(EParamSource source);

private:
  std::string mPluginName;
  std::string mProductName;
  std::string mMfrName;
  std::string mBundleID;
  int mVersion;
  int mUniqueID;
  int mMfrID;
  EIPlugPluginType mPluginType;
  bool mHasUI;
  bool mStateChunks;
  bool mHostResize;
  std::vector<std::string> mPresetNames;
};

} // namespace iplug
