/*
 * Runs the editor subcommand: RunEditor parses and checks the options, refuses outputs that land
 * on an input file, and holds the stop-signal scope around Run. Run reads the state bytes, opens
 * the module, creates an instance at 48000 Hz, loads the state and applies the parameters, opens
 * the state output early, then creates and initialises the effect's editor. The editor then goes
 * either to RunWindow, an X11 event loop that ticks the editor every 5 ms and saves the state at
 * the end, or to RunScreenshot, which draws one frame off-screen and writes it as a PNG.
 * ViewContainer is what the editor sees of the host in both cases.
 */
#include "editor_command.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <thread>

#include "AAX_IEffectGUI.h"
#include "AudioFile.h"
#include "CommandLine.h"
#include "HostInstance.h"
#include "ModuleLoader.h"
#include "StopSignals.h"

namespace host {

namespace {

const char* const kEditorHelp =
    "usage: velmo-host editor [options]\n"
    "\n"
    "Opens the editor of one instance in a window on the X display, as a host does. The window closes\n"
    "with the window manager's close button, the Escape key, Ctrl-C, or any signal that stops a render\n"
    "(TERM, HUP, PIPE, USR1, USR2, ALRM, QUIT, XFSZ), and each way saves the state. With --screenshot the\n"
    "editor is drawn off-screen instead and its first frame written to a PNG file.\n"
    "\n"
    "  -s, --state FILE         load this state chunk (the instance's saved bytes) first, when the file\n"
    "                           exists; save the instance's state to it when the window closes. It is\n"
    "                           checked before the window opens, as render checks its outputs\n"
    "  -p, --param NAME=VALUE   set a parameter before the editor opens, by name or identifier, in its\n"
    "                           own units: -p \"Output=-3\" (repeatable)\n"
    "      --screenshot FILE    draw the editor off-screen and write it as a PNG file (state not saved)\n"
    "      --scale S            the screen's scale, device pixels per point: 1 to 4 (default 1)\n"
    "      --display NAME       the X display (default: $DISPLAY)\n"
    "      --timeout SECONDS    close the window after this many seconds\n"
    "  -m, --module FILE        the module to load (default: Velmo.aaxplugin beside velmo-host)\n"
    "  -v, --verbose            show the module's traces and assertion reports\n"
    "\n";

// 1 << 20 = 1,048,576 bytes, the size limit passed to ReadWholeFile for the state file.
constexpr size_t kMaxStateBytes = 1 << 20;

// The host's window that holds the editor, or an off-screen view that keeps the last frame.
class ViewContainer : public AAX_IViewContainer {
public:
  ViewContainer(AAX_EViewContainer_Type type, float screenScale) : mType(type), mScale(screenScale) {}

  AAX_EViewContainer_Type GetType() const override { return mType; }
  // The X window id carried in a pointer; 0 for the off-screen container, which never gets
  // SetWindow.
  void* GetPtr() const override { return reinterpret_cast<void*>(uintptr_t(mWindow)); }
  const char* GetDisplayName() const override {
    // Null rather than an empty string when no --display was given.
    return mDisplayName.empty() ? nullptr : mDisplayName.c_str();
  }
  float GetScreenScale() const override { return mScale; }

  // The view size is in points; the window has the screen's pixels.
  AAX_Result SetViewSize(const AAX_Point& size) override {
    // Written as negated comparisons so that NaN sizes are refused along with zero and negative
    // ones.
    if (!(size.horz > 0.0f) || !(size.vert > 0.0f))
      return AAX_ERROR_INVALID_ARGUMENT;
    // Off-screen there is no window, so the size is only accepted; in a window 400 × 300 points at
    // scale 2 become 800 × 600 pixels.
    if (mDisplay && mWindow) {
      XResizeWindow(mDisplay, mWindow, unsigned(std::lround(size.horz * mScale)),
                    unsigned(std::lround(size.vert * mScale)));
      XFlush(mDisplay);
    }
    return AAX_SUCCESS;
  }

  void OffscreenFrameDrawn(const uint32_t* pixels, int32_t width, int32_t height,
                           int32_t strideBytes) override {
    mWidth = width;
    mHeight = height;
    // Each frame replaces the last, stored tightly packed: rows are copied one at a time because
    // the editor's stride may exceed width × 4, and RunScreenshot then passes width × 4 as the
    // stride to WritePng.
    mPixels.assign(size_t(width) * size_t(height), 0u);
    for (int32_t y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const unsigned char*>(pixels) +
                                                          size_t(y) * size_t(strideBytes));
      std::copy(row, row + width, mPixels.begin() + ptrdiff_t(size_t(y) * size_t(width)));
    }
  }

  void SetWindow(Display* display, Window window, const std::string& displayName) {
    mDisplay = display;
    mWindow = window;
    mDisplayName = displayName;
  }
  bool HasFrame() const { return !mPixels.empty(); }
  const std::vector<uint32_t>& Pixels() const { return mPixels; }
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }

private:
  AAX_EViewContainer_Type mType;
  float mScale;
  Display* mDisplay = nullptr;
  Window mWindow = 0;
  std::string mDisplayName;
  std::vector<uint32_t> mPixels;
  int mWidth = 0, mHeight = 0;
};

struct EditorOptions {
  std::string modulePath;
  std::string statePath;
  std::vector<std::string> parameters;
  std::string screenshotPath;
  double scale = 1.0;
  std::string display;
  double timeout = 0.0;
  bool verbose = false;
};

// The editor object of the effect, released on every way out.
struct GuiHandle {
  // Released in order: detached from its view, uninitialised, then released; null means creation
  // failed and nothing is released.
  AAX_IEffectGUI* gui = nullptr;
  ~GuiHandle() {
    if (gui) {
      gui->SetViewContainer(nullptr);
      gui->Uninitialize();
      gui->Release();
    }
  }
};

// Stops at the first assignment the instance refuses, leaving error as Assign set it; the
// normalized value and the not-assignment flag are not used here.
bool SetParameters(Instance& instance, const std::vector<std::string>& assignments, std::string& error) {
  for (const std::string& assignment : assignments) {
    double normalized = 0.0;
    bool notAssignment = false;
    if (!instance.Assign(assignment, normalized, notAssignment, error))
      return false;
  }
  return true;
}

// stateOut, when there is one, is open already: made before the window, it is written when the
// window closes.
int RunWindow(const EditorOptions& options, Instance& instance, AAX_IEffectGUI& gui,
              std::optional<PendingFile>& stateOut, std::string& error) {
  const char* displayName = options.display.empty() ? nullptr : options.display.c_str();
  // A null name makes Xlib take the display from $DISPLAY.
  Display* display = XOpenDisplay(displayName);
  if (!display) {
    error = std::string("cannot open the X display ") + (displayName ? displayName : "(from $DISPLAY)");
    return kExitFailure;
  }
  const float scale = float(options.scale);
  AAX_Point size;
  // The window's first size is the editor's view size in points times the scale.
  gui.GetViewSize(&size);
  const int screen = DefaultScreen(display);
  const Window window = XCreateSimpleWindow(
      display, RootWindow(display, screen), 0, 0, unsigned(std::lround(size.horz * scale)),
      unsigned(std::lround(size.vert * scale)), 0, BlackPixel(display, screen), BlackPixel(display, screen));
  XStoreName(display, window, "Velmo");
  // Registering WM_DELETE_WINDOW makes the close button arrive as a ClientMessage, handled in the
  // loop, instead of the window manager cutting the connection.
  Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &deleteWindow, 1);
  // StructureNotify brings the DestroyNotify checked below; KeyPress brings the Escape key.
  XSelectInput(display, window, StructureNotifyMask | KeyPressMask);
  XMapWindow(display, window);
  // Synced so the window exists on the server before the editor is attached to it.
  XSync(display, False);

  ViewContainer container(AAX_eViewContainer_Type_X11Window, scale);
  container.SetWindow(display, window, options.display);
  // Nothing owns the window yet, so a refusal here must destroy it and close the display itself.
  if (AAX_Result result = gui.SetViewContainer(&container); result != AAX_SUCCESS) {
    error = "the editor did not open: result " + DescribeResult(result);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return kExitFailure;
  }
  std::cout << "editor: open in window 0x" << std::hex << window << std::dec << " (close it to finish)"
            << std::endl;

  const auto start = std::chrono::steady_clock::now();
  bool destroyed = false;
  bool closing = false;
  // A stop signal closes the window as its close button does.
  while (!closing && CaughtStopSignal() == 0) {
    // All queued events are handled before each tick, so a close request waiting behind others
    // still ends the loop before the next tick.
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      // A destroyed window is remembered so it is not destroyed a second time after the loop.
      if (event.type == ClientMessage && Atom(event.xclient.data.l[0]) == deleteWindow)
        closing = true;
      else if (event.type == DestroyNotify && event.xdestroywindow.window == window)
        closing = destroyed = true;
      else if (event.type == KeyPress && XLookupKeysym(&event.xkey, 0) == XK_Escape)
        closing = true;
    }
    if (closing)
      break;
    gui.TimerWakeup();
    // The host's echo of the editor's gestures.
    instance.EchoPendingRequests();
    // A timeout of 0, the default, means no limit.
    if (options.timeout > 0.0 &&
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= options.timeout)
      break;
    // About 200 ticks a second, with the loop sleeping between them.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Detached before the display closes so the editor no longer draws into the window; the last
  // echo passes on gestures made just before closing.
  gui.SetViewContainer(nullptr);
  instance.EchoPendingRequests();
  if (!destroyed)
    XDestroyWindow(display, window);
  XCloseDisplay(display);

  // Reached after every way out of the loop (close button, Escape, destruction, a stop signal or
  // the timeout); Commit runs only after the bytes are written.
  if (stateOut) {
    std::vector<char> state;
    if (!instance.SaveState(state, error) || !WriteWholeFile(*stateOut, state, error) ||
        !stateOut->Commit(error))
      return kExitFailure;
    std::cout << "state: saved to " << options.statePath << " (" << state.size() << " bytes)\n";
  }
  return 0;
}

int RunScreenshot(const EditorOptions& options, AAX_IEffectGUI& gui, std::string& error) {
  ViewContainer container(AAX_eViewContainer_Type_Offscreen, float(options.scale));
  if (AAX_Result result = gui.SetViewContainer(&container); result != AAX_SUCCESS) {
    error = "the editor did not open: result " + DescribeResult(result);
    return kExitFailure;
  }
  // One timer tick is expected to draw the first frame into the container; if none arrives, no
  // file is written.
  gui.TimerWakeup();
  gui.SetViewContainer(nullptr);
  if (!container.HasFrame()) {
    error = "the editor drew no frame";
    return kExitFailure;
  }
  if (!WritePng(options.screenshotPath, container.Pixels().data(), container.Width(), container.Height(),
                container.Width() * 4, error))
    return kExitFailure;
  std::cout << "screenshot: " << options.screenshotPath << " (" << container.Width() << " x "
            << container.Height() << " pixels)\n";
  return 0;
}

int Run(const EditorOptions& options, std::string& error) {
  std::vector<char> stateIn;
  // A state path that does not exist yet is not an error: the session starts from the defaults and
  // saves to it on close.
  const bool loadState = !options.statePath.empty() && std::filesystem::exists(options.statePath);
  if (loadState && !ReadWholeFile(options.statePath, stateIn, kMaxStateBytes, error)) {
    error = "state file: " + error;
    return kExitFailure;
  }

  Module module;
  module.Services().SetEcho(options.verbose);
  const EffectDescriptor* found = OpenModuleEffect(module, options.modulePath, error);
  if (!found)
    return kExitFailure;
  const EffectDescriptor& effect = *found;
  const AAX_CProcPtr guiProc = effect.ProcPtr(AAX_eProcPtrID_Create_EffectGUI);
  if (!guiProc) {
    error = "the effect registered no editor";
    return kExitFailure;
  }

  Instance instance;
  if (!instance.Create(effect, 48000.0, error))
    return kExitFailure;
  if (loadState && !instance.LoadState(stateIn, error)) {
    error = options.statePath + ": " + error;
    return kExitFailure;
  }
  // A refused parameter counts as a usage error, not a failure of the module.
  if (!SetParameters(instance, options.parameters, error))
    return kExitUsage;
  // Where the session's state goes, made ready before the window opens, so that a folder that is
  // missing or not writable is found out now and not once the session's changes are made.
  std::optional<PendingFile> stateOut;
  // With --screenshot the state file is only read, never saved.
  if (!options.statePath.empty() && options.screenshotPath.empty()) {
    stateOut.emplace(options.statePath);
    if (!stateOut->Open(error))
      return kExitFailure;
  }

  int result = kExitFailure;
  {
    GuiHandle handle;
    handle.gui = reinterpret_cast<AAX_CCreateEffectGUIProc>(guiProc)();
    if (!handle.gui) {
      error = "the editor's creation procedure gave no editor";
      return kExitFailure;
    }
    if (AAX_Result r = handle.gui->Initialize(instance.Effect()); r != AAX_SUCCESS) {
      error = "the editor failed to initialise: result " + DescribeResult(r);
      return kExitFailure;
    }
    result = options.screenshotPath.empty() ? RunWindow(options, instance, *handle.gui, stateOut, error)
                                            : RunScreenshot(options, *handle.gui, error);
  }
  return result;
}

} // namespace

int RunEditor(const std::vector<std::string>& args) {
  // Each entry gives the long name, the short letter (0 for none) and whether it takes a value.
  const std::vector<OptionSpec> specs = {
      {"state", 's', true},  {"param", 'p', true},    {"screenshot", 0, true},
      {"scale", 0, true},    {"display", 0, true},    {"timeout", 0, true},
      {"module", 'm', true}, {"verbose", 'v', false}, {"help", 'h', false}};
  Arguments arguments;
  std::string error;
  auto usage = [&](const std::string& message) {
    std::cerr << "velmo-host editor: " << message << "\n(see velmo-host editor --help)\n";
    return kExitUsage;
  };
  if (!arguments.Parse(args, specs, error))
    return usage(error);
  if (arguments.Has("help")) {
    std::cout << kEditorHelp;
    return 0;
  }
  if (!arguments.Positionals().empty())
    return usage("takes no positional arguments");

  EditorOptions options;
  options.modulePath = arguments.Value("module");
  options.statePath = arguments.Value("state");
  options.parameters = arguments.Values("param");
  options.screenshotPath = arguments.Value("screenshot");
  options.display = arguments.Value("display");
  options.verbose = arguments.Has("verbose");
  // Scale is held to 1 through 4 and the timeout to 0 through 86400 seconds, one day.
  if (arguments.Has("scale") && !ParseNumber(arguments.Value("scale"), 1.0, 4.0, options.scale))
    return usage("--scale takes a number from 1 to 4");
  if (arguments.Has("timeout") && !ParseNumber(arguments.Value("timeout"), 0.0, 86400.0, options.timeout))
    return usage("--timeout takes a number of seconds");
  // An empty name, as an unset variable in a script gives, names no file.
  for (const char* option : {"screenshot", "state", "module"}) {
    if (arguments.Has(option) && arguments.Value(option).empty())
      return usage(std::string("--") + option + " takes a file name");
  }

  // Neither the screenshot nor the saved state may land on a file the editor reads; the state is read
  // and saved over itself.
  const bool screenshot = !options.screenshotPath.empty();
  // Only the screenshot, or without one the state file, is written; with --screenshot the state
  // file becomes an input it must not overwrite.
  const std::string option = screenshot ? "--screenshot" : "--state";
  const std::string& output = screenshot ? options.screenshotPath : options.statePath;
  if (!output.empty()) {
    std::vector<std::pair<std::string, std::string>> inputs = {{"module", options.modulePath}};
    // Without --module every default place is checked, since any of them may be the module loaded.
    if (options.modulePath.empty()) {
      for (const std::string& candidate : DefaultModulePaths())
        inputs.push_back({"module", candidate});
    }
    if (screenshot)
      inputs.push_back({"state file", options.statePath});
    const FileIdentity identity = IdentifyFile(output);
    for (const auto& [what, path] : inputs) {
      // For example --screenshot s.bin --state s.bin is refused, since the screenshot would
      // replace the state that was read.
      if (!path.empty() && SameFile(identity, IdentifyFile(path)))
        return usage(option + " '" + output + "' would overwrite the " + what + " '" + path + "'");
    }
  }

  // Held to the end: a stop signal while the window is open closes it and saves the state, and one
  // after, while the state is saved and said, changes nothing.
  const StopSignalScope stops;
  // The handlers are in place before the window opens and stay until the result is printed.
  const int result = Run(options, error);
  if (result != 0)
    std::cerr << "velmo-host editor: " << error << "\n";
  return result;
}

} // namespace host
