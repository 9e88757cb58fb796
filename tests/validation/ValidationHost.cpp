/*
 * Implements the host pieces declared in the header. QuietController answers the effect's queries
 * with the sample rate it was built with, keeps the latency in atomics, and records nothing for
 * parameter calls. KeepNewLibraries compares the loader's current object list with an earlier
 * snapshot. The editor helpers create, initialise, attach, detach, uninitialise and release an
 * editor in that order. DenormalProbe expects Begin before and End after each render call.
 */
#include "ValidationHost.h"

#include <dlfcn.h>
#include <link.h>

#include <new>

#include "AudioFile.h"
#include "HookedView.h"
#include "HostInstance.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
// Defined only on x86, where xmmintrin.h gives access to MXCSR; elsewhere Available reports false
// and End counts blocks without ever finding denormals.
#define VALIDATION_HAS_MXCSR 1
#endif

namespace validation {

AAX_Result QuietController::GetSampleRate(double* sampleRate) const {
  if (!sampleRate)
    return AAX_ERROR_NULL_ARGUMENT;
  *sampleRate = mSampleRate;
  return AAX_SUCCESS;
}

// A negative latency is refused without being stored or counted; relaxed atomics suffice because
// readers need only the value, and neither a lock nor an allocation happens on the calling thread.
AAX_Result QuietController::SetSignalLatency(int32_t samples) {
  if (samples < 0)
    return AAX_ERROR_INVALID_ARGUMENT;
  mLatency.store(samples, std::memory_order_relaxed);
  mReports.fetch_add(1, std::memory_order_relaxed);
  return AAX_SUCCESS;
}

AAX_Result QuietController::GetSignalLatency(int32_t* samples) const {
  if (!samples)
    return AAX_ERROR_NULL_ARGUMENT;
  *samples = Latency();
  return AAX_SUCCESS;
}

AAX_Result QuietController::GetCurrentAutomationTimestamp(int64_t* timestamp) const {
  if (!timestamp)
    return AAX_ERROR_NULL_ARGUMENT;
  *timestamp = 0;
  return AAX_SUCCESS;
}

// Any non-null id is accepted and nothing is recorded, for this and the other parameter calls.
AAX_Result QuietController::RegisterParameter(AAX_CParamID id) {
  return id ? AAX_SUCCESS : AAX_ERROR_NULL_ARGUMENT;
}
AAX_Result QuietController::UnregisterParameter(AAX_CParamID id) {
  return id ? AAX_SUCCESS : AAX_ERROR_NULL_ARGUMENT;
}
AAX_Result QuietController::PostSetValueRequest(AAX_CParamID id, double) {
  return id ? AAX_SUCCESS : AAX_ERROR_NULL_ARGUMENT;
}
AAX_Result QuietController::PostCurrentValue(AAX_CParamID id, double) {
  return id ? AAX_SUCCESS : AAX_ERROR_NULL_ARGUMENT;
}
AAX_Result QuietController::PostTouchRequest(AAX_CParamID id) {
  return id ? AAX_SUCCESS : AAX_ERROR_NULL_ARGUMENT;
}
AAX_Result QuietController::PostReleaseRequest(AAX_CParamID id) {
  return id ? AAX_SUCCESS : AAX_ERROR_NULL_ARGUMENT;
}

std::set<std::string> LoadedObjects() {
  std::set<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        // Skips entries without a name, such as the main program's; returning 0 lets the iteration
        // go on.
        if (info->dlpi_name && *info->dlpi_name)
          static_cast<std::set<std::string>*>(data)->insert(info->dlpi_name);
        return 0;
      },
      &names);
  return names;
}

int KeepNewLibraries(const std::set<std::string>& before, const std::string& modulePath) {
  // The module by its file, whatever name the loader took it under.
  const host::FileIdentity module = host::IdentifyFile(modulePath);
  int kept = 0;
  for (const std::string& name : LoadedObjects()) {
    // The module is skipped both by path and by file identity, since the loader may list it under
    // another name.
    if (before.count(name) || name == modulePath || host::SameFile(host::IdentifyFile(name), module))
      continue;
    // RTLD_NOLOAD only returns a handle to an object already loaded, and RTLD_NODELETE keeps it
    // from ever being unloaded.
    if (dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
      ++kept;
  }
  return kept;
}

HostChunk::HostChunk(uint32_t dataSize)
    : storage((AAX_ChunkAllocationSize(dataSize) + sizeof(uint64_t) - 1) / sizeof(uint64_t)),
      chunk(new (storage.data()) AAX_SPlugInChunk) {
  chunk->fSize = int32_t(dataSize);
}

AAX_IEffectGUI* NewGui(const host::EffectDescriptor& effect, AAX_IEffectParameters* instance) {
  const AAX_CProcPtr proc = effect.ProcPtr(AAX_eProcPtrID_Create_EffectGUI);
  AAX_IEffectGUI* gui = proc ? reinterpret_cast<AAX_CCreateEffectGUIProc>(proc)() : nullptr;
  // On a refused Initialize the editor is released here, so the caller gets an initialised editor
  // or null.
  if (gui && gui->Initialize(instance) != AAX_SUCCESS) {
    gui->Release();
    gui = nullptr;
  }
  return gui;
}

void CloseGui(AAX_IEffectGUI* gui) {
  if (gui) {
    gui->SetViewContainer(nullptr);
    gui->Uninitialize();
    gui->Release();
  }
}

OpenEditor::OpenEditor(const host::EffectDescriptor& effect, AAX_IEffectParameters* instance) {
  const AAX_CProcPtr guiProc = effect.ProcPtr(AAX_eProcPtrID_Create_EffectGUI);
  mGui = guiProc && instance ? reinterpret_cast<AAX_CCreateEffectGUIProc>(guiProc)() : nullptr;
  // The view is attached only after Initialize succeeds; the destructor tears down any created
  // editor, open or not.
  mOpen = mGui && mGui->Initialize(instance) == AAX_SUCCESS && mGui->SetViewContainer(&mView) == AAX_SUCCESS;
}

OpenEditor::~OpenEditor() {
  if (!mGui)
    return;
  mGui->SetViewContainer(nullptr);
  mGui->Uninitialize();
  mGui->Release();
}

QuietInstance::~QuietInstance() {
  host::ReleaseInitializedEffect(mEffect);
}

bool QuietInstance::Create(const host::EffectDescriptor& effect, std::string& error) {
  mEffect = host::CreateInitializedEffect(effect, &mController, &mController, error);
  return mEffect != nullptr;
}

AAX_Result OffscreenView::SetViewSize(const AAX_Point& size) {
  // The size is checked but not kept.
  return size.horz > 0.0f && size.vert > 0.0f ? AAX_SUCCESS : AAX_ERROR_INVALID_ARGUMENT;
}

void OffscreenView::OffscreenFrameDrawn(const uint32_t* pixels, int32_t width, int32_t height, int32_t) {
  // Frames drawn without pixels are not counted.
  if (pixels) {
    ++mFrames;
    mWidth = width;
    mHeight = height;
  }
}

bool PointerView::NextOffscreenPointerEvent(AAX_SViewPointerEvent* event) {
  if (input.empty() || !event)
    return false;
  *event = input.front();
  input.pop_front();
  return true;
}

void PointerView::Push(AAX_EViewPointer_Type type, float x, float y) {
  input.push_back(test_views::At(type, x, y));
}

bool DenormalProbe::Available() {
#ifdef VALIDATION_HAS_MXCSR
  return true;
#else
  return false;
#endif
}

#ifdef VALIDATION_HAS_MXCSR
// MXCSR: bits 0 to 5 are the sticky status flags, bit 1 the denormal-operand flag.
constexpr unsigned kStatusFlags = 0x3f;
constexpr unsigned kDenormalFlag = 0x02;
#endif

void DenormalProbe::Begin() {
#ifdef VALIDATION_HAS_MXCSR
  // Clears only the six sticky status flags, leaving the exception masks and rounding bits alone.
  _mm_setcsr(_mm_getcsr() & ~kStatusFlags);
#endif
}

void DenormalProbe::End() {
  ++mBlocks;
#ifdef VALIDATION_HAS_MXCSR
  // The flag stays set from any subnormal operand since Begin, so one check covers the whole
  // block.
  if (_mm_getcsr() & kDenormalFlag)
    ++mDenormalBlocks;
#endif
}

} // namespace validation
