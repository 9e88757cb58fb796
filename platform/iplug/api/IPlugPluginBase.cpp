#include "IPlugPluginBase.h"

#include <cmath>

namespace iplug {

namespace {
std::string ConfigText(const char* text) {
  std::string kept(text ? text : "");
  if (kept.size() > size_t(kMaxConfigTextLength))
    kept.resize(size_t(kMaxConfigTextLength));
  return kept;
}
} // namespace

IPluginBase::IPluginBase(const Config& config)
    : IGEditorDelegate(config.nParams), mPluginName(ConfigText(config.pluginName)),
      mProductName(ConfigText(config.productName)), mMfrName(ConfigText(config.mfrName)),
      mBundleID(ConfigText(config.bundleID)), mVersion(config.vendorVersion), mUniqueID(config.uniqueID),
      mMfrID(config.mfrID), mPluginType(EIPlugPluginType(config.plugType)), mHasUI(config.plugHasUI),
      mStateChunks(config.plugDoesChunks), mHostResize(config.plugHostResize) {
  SetDefaultEditorSize(config.plugWidth, config.plugHeight);
  SetSizeConstraints(config.plugMinWidth, config.plugMaxWidth, config.plugMinHeight, config.plugMaxHeight);
  for (int i = 0; i < config.nPresets; ++i)
    mPresetNames.emplace_back("empty");
}

IPluginBase::~IPluginBase() = default;

const char* IPluginBase::GetPresetName(int index) const {
  return index >= 0 && index < NPresets() ? mPresetNames[size_t(index)].c_str() : "";
}

bool IPluginBase::SerializeParams(IByteChunk& chunk) const {
  bool complete = true;
  for (int i = 0; i < NParams(); ++i) {
    const double value = GetParam(i)->Value();
    const int before = chunk.Size();
    complete &= chunk.Put(&value) == before + int(sizeof value);
  }
  return complete;
}

int IPluginBase::UnserializeParams(const IByteChunk& chunk, int startPos) {
  int pos = startPos;
  for (int i = 0; i < NParams() && pos >= 0; ++i) {
    double value = 0.0;
    pos = chunk.Get(&value, pos);
    if (pos >= 0)
      GetParam(i)->Set(value);
  }
  OnParamReset(kPresetRecall);
  return pos;
}

bool IPluginBase::SerializeEditorSize(IByteChunk& chunk) const {
  int width = GetEditorWidth();
  int height = GetEditorHeight();
  float scale = GetEditorScale();
  GetOpenEditorSize(width, height, scale);
  const int before = chunk.Size();
  chunk.Put(&width);
  chunk.Put(&height);
  chunk.Put(&scale);
  return chunk.Size() == before + 12;
}

int IPluginBase::UnserializeEditorSize(const IByteChunk& chunk, int startPos) {
  int width = 0;
  int height = 0;
  float scale = 0.0f;
  // A failed read leaves its field at 0 and the position at -1, so the later reads fail too.
  int pos = chunk.Get(&width, startPos);
  pos = chunk.Get(&height, pos);
  pos = chunk.Get(&scale, pos);
  // A scale that is not a number would reach the editor's drawing; it counts as no scale.
  if (pos < 0 || std::isnan(scale))
    scale = 0.0f;

  if (!IsEditorOpen()) {
    SetEditorSize(width, height, scale);
    // An editor that began to open meanwhile either reads the size just stored or is seen open here
    // and asked for it.
    OrderEditorSizeHandover();
    if (IsEditorOpen() && width != 0 && height != 0 && scale != 0.0f)
      ResizeOpenEditor(width, height, scale);
  } else if (width != 0 && height != 0 && scale != 0.0f) {
    ResizeOpenEditor(width, height, scale);
  }
  return pos;
}

void IPluginBase::OnParamReset(EParamSource source) {
  for (int i = 0; i < NParams(); ++i)
    OnParamChange(i, source, -1);
}

} // namespace iplug
