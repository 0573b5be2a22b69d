// SPDX-License-Identifier: MIT
// The page's host, inside the WebAssembly module beside the plug-in: the calls the page's
// worker makes, and the HostCallback that answers the plug-in.
//
// The page decodes the pictures itself (the browser's decoders, EXIF orientation applied) and
// puts each into the module's file system as "SGRA", width, height (32-bit little-endian) and
// its RGBA rows, top first, under the name the person knows it by; LoadImageFile reads such a
// file and composites its alpha onto the matt colour the way the command line's decoders do.
// The plug-in is run with the headless view, either playing a user script the page wrote (the
// same script the command line writes for `segora build`) or showing its dialogs in the page for
// the person to work (ui/web/web_dialogs.h), the host's file and colour choosers then answered
// in the page too. The finished task is a GIF written in memory with the bytes of the command
// line's writer (host/gif_bytes).
#include "host/web_host.h"

#include <emscripten/emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gif_bytes.h"
#include "image/dib.h"
#include "image/palette.h"
#include "image_decode.h"  // OverMatt: the command line's decoders composite with it
#include "platform/app_data.h"
#include "platform/memory.h"
#include "plugin/plugin_build.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "settings/settings_table.h"
#include "transitions/transition.h"
#include "ui/headless/headless_view.h"
#include "ui/headless/script_player.h"
#include "ui/headless/user_script.h"
#include "ui/view.h"
#include "ui/web/web_dialogs.h"

namespace segora::web {
namespace {

EM_JS(void, TellStage, (const char* name), { self.segoraHost.stage(UTF8ToString(name)); });
EM_JS(void, TellProgress, (int position, int total),
      { self.segoraHost.progress(position, total); });
EM_JS(void, TellMessage, (const char* text), { self.segoraHost.message(UTF8ToString(text)); });
EM_JS(int, OpenHelpDocument, (const char* reference),
      { return self.segoraHost.help(UTF8ToString(reference)); });
// A request the person answers in the page while the plug-in waits: the answer comes back as
// the page's next input (WebInputKind::kAnswer).
EM_JS(void, AskPage, (const char* question, const char* detail),
      { self.segoraHost.ask(UTF8ToString(question), UTF8ToString(detail)); });
EM_JS(void, PostAnimation, (const uint8_t* bytes, size_t size, int test),
      { self.segoraHost.animation(HEAPU8.slice(bytes, bytes + size), test); });

// One run of the plug-in: the person's script and its player, the host's side of it, and the
// animation handed over.
struct WebRun {
  HeadlessView view;
  UserScript script;
  ScriptPlayer player;
  ScriptAnswers answers;
  HostContext context{};
  uint32_t matt = 0xCCCCCC;
  int loop = 0;
  const TaskRecord* task = nullptr;
  host::GifBytes gif;
  bool built = false;    // FinishTask 1 with the GIF complete
  bool test = false;     // the task was a test task
  bool dialogs = false;  // the person works the dialogs in the page (no script)
  std::string requests;  // the requests the person's actions made, by name, for the page's tests
  std::string error;     // the host's side of a failure
};

WebRun* g_run = nullptr;

// The finished animation of the last run, kept for the page to copy out.
struct Output {
  host::GifBytes gif;
  bool test = false;
};
Output& TheOutput() {
  static Output output;
  return output;
}

uint32_t ReadWord(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The picture file the page put at path as a 24-bit image, or 0.
ImageHandle LoadPicture(const char* path, uint32_t matt) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file) return 0;
  uint8_t head[12];
  if (std::fread(head, 1, sizeof head, file.get()) != sizeof head ||
      std::memcmp(head, "SGRA", 4) != 0) {
    return 0;
  }
  const uint32_t width = ReadWord(head + 4), height = ReadWord(head + 8);
  if (width == 0 || height == 0 || width > 16384 || height > 16384 ||
      uint64_t{width} * height > (uint64_t{128} << 20)) {
    return 0;
  }
  std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[4 * size_t{width}]);
  OwnedBlock image(
      CreateImage(static_cast<int32_t>(width), static_cast<int32_t>(height), nullptr, 24));
  if (!line || !image) return 0;
  BlockLock lock(image.get());
  if (!lock.ok()) return 0;
  auto* dib = lock.as<DibHeader>();
  const uint32_t mr = matt & 0xFF, mg = (matt >> 8) & 0xFF, mb = (matt >> 16) & 0xFF;
  for (uint32_t y = 0; y < height; ++y) {
    if (std::fread(line.get(), 4, width, file.get()) != width) return 0;
    uint8_t* row = ImageRow(dib, static_cast<int>(y));
    const uint8_t* rgba = line.get();
    for (uint32_t x = 0; x < width; ++x, rgba += 4, row += 3) {
      const uint32_t a = rgba[3];
      row[0] = host::OverMatt(rgba[2], a, mb);
      row[1] = host::OverMatt(rgba[1], a, mg);
      row[2] = host::OverMatt(rgba[0], a, mr);
    }
  }
  return image.release();
}

int32_t Refuse(WebRun* run, const char* why) {
  run->error = why;
  return 0;
}

int32_t CreateTask(WebRun* run, const TaskRecord* task, bool test) {
  if (task == nullptr || run->task != nullptr) return Refuse(run, "no task can be opened");
  if (task->bits < 1 || task->bits > 8)
    return Refuse(run, "a GIF holds palette frames only; true colour cannot be written");
  if (!host::BeginGifBytes(&run->gif, *task, run->loop)) return Refuse(run, "out of memory");
  run->task = task;
  run->test = test;
  TellStage("Writing");
  return 1;
}

int32_t AddImage(WebRun* run, const TaskRecord* task, const ImageRecord* record) {
  if (task == nullptr || task != run->task || record == nullptr)
    return Refuse(run, "AddImage names no open task");
  BlockLock lock(record->image);
  if (!lock.ok()) return Refuse(run, "the frame cannot be read");
  if (!host::AddGifBytesFrame(&run->gif, lock.as<DibHeader>(), record->transparent,
                              record->delay)) {
    return Refuse(run, "the frame cannot be written into the GIF");
  }
  TellProgress(record->index + 1, task->frame_count);
  return 1;
}

int32_t FinishTask(WebRun* run, const TaskRecord* task, int32_t complete) {
  if (task == nullptr || task != run->task) return Refuse(run, "FinishTask names no open task");
  run->task = nullptr;
  if (!complete) return 1;
  if (!host::FinishGifBytes(&run->gif)) return Refuse(run, "the GIF cannot be written");
  run->built = true;
  // With the dialogs in the page, a Test's animation is shown while the dialog stays open.
  if (run->dialogs) PostAnimation(run->gif.bytes.get(), run->gif.size, run->test ? 1 : 0);
  return 1;
}

// Asks the page and waits for the person's answer: its text, or nothing when they cancelled.
int AskThePerson(const char* question, const char* detail, std::string* answer) {
  AskPage(question, detail);
  WebInput input;
  while (WaitForWebInput(-1, &input)) {
    if (input.kind != WebInputKind::kAnswer) continue;  // the dialogs wait meanwhile
    *answer = input.text;
    return input.a != 0 ? 1 : 0;
  }
  return 0;
}

// The page's file chooser: the full paths of the pictures chosen, one a line.
int32_t ChooseFilesInPage(char* buffer) {
  std::string answer;
  if (!AskThePerson("choose-files", "", &answer)) return 0;
  ScriptAction files;
  files.verb = ScriptVerb::kAnswerFiles;
  size_t at = 0;
  while (at < answer.size()) {
    const size_t end = answer.find('\n', at);
    const std::string path = answer.substr(at, end == std::string::npos ? end : end - at);
    if (!path.empty()) files.texts.push_back(path);
    at = end == std::string::npos ? answer.size() : end + 1;
  }
  if (files.texts.empty()) return 0;
  // More than one: the folder and the names in it, as a multiple choice gives them.
  if (files.texts.size() > 1) {
    std::vector<std::string> names{"/pictures"};
    for (const std::string& path : files.texts)
      names.push_back(path.substr(path.find_last_of('/') + 1));
    files.texts = names;
  }
  return FillFileListAnswer(files, buffer, kFileListBufferSize);
}

// The page's colour chooser, starting at the request's colour.
int32_t ChooseColourInPage(ColourRequest* request) {
  char start[16];
  const uint32_t c = request->colour;
  std::snprintf(start, sizeof start, "#%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  std::string answer;
  if (!AskThePerson("choose-colour", start, &answer) || answer.size() != 7 || answer[0] != '#')
    return 0;
  const unsigned long rgb = std::strtoul(answer.c_str() + 1, nullptr, 16);
  request->colour =
      static_cast<uint32_t>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
  return 1;
}

// The requests a person's actions make (stage names, progress and frames are the build's).
const char* PersonRequestName(int32_t code) {
  switch (code) {
    case kChooseFiles:
      return "ChooseFiles";
    case kLoadImageFile:
      return "LoadImageFile";
    case kOpenHelp:
      return "OpenHelp";
    case kChooseColour:
      return "ChooseColour";
    case kPasteImage:
      return "PasteImage";
    case kBuildStarting:
      return "BuildStarting";
    case kCreateTask:
      return "CreateTask";
    case kCreateTestTask:
      return "CreateTestTask";
    case kFinishTask:
      return "FinishTask";
    default:
      return nullptr;
  }
}

std::string g_requests;  // those of the last run

int32_t WebHostCallback(TaskRecord* task, int32_t code, int32_t value, intptr_t data) {
  WebRun* run = g_run;
  if (run == nullptr) return 0;
  if (const char* name = PersonRequestName(code)) {
    if (!run->requests.empty()) run->requests += ' ';
    run->requests += name;
  }
  if (run->dialogs && code == kChooseFiles) return ChooseFilesInPage(reinterpret_cast<char*>(data));
  if (run->dialogs && code == kChooseColour && data != 0)
    return ChooseColourInPage(reinterpret_cast<ColourRequest*>(data));
  switch (code) {
    case kChooseFiles: {
      const ScriptAction* answer = TakeScriptAnswer(&run->answers, ScriptVerb::kAnswerFiles);
      return answer != nullptr
                 ? FillFileListAnswer(*answer, reinterpret_cast<char*>(data), kFileListBufferSize)
                 : 0;
    }
    case kChooseColour: {
      const ScriptAction* answer = TakeScriptAnswer(&run->answers, ScriptVerb::kAnswerColour);
      if (answer == nullptr || answer->cancelled || data == 0) return 0;
      reinterpret_cast<ColourRequest*>(data)->colour = answer->colour;
      return 1;
    }
    case kLoadImageFile: {
      const char* path = reinterpret_cast<const char*>(data);
      const ImageHandle image = path != nullptr ? LoadPicture(path, run->matt) : 0;
      if (image == 0) run->error = std::string(path != nullptr ? path : "") + ": cannot be read";
      return static_cast<int32_t>(image);
    }
    case kCreateTask:
    case kCreateTestTask:
      return CreateTask(run, reinterpret_cast<const TaskRecord*>(data), code == kCreateTestTask);
    case kAddImage:
      return AddImage(run, task, reinterpret_cast<const ImageRecord*>(data));
    case kAddComment:
      if (task == nullptr || task != run->task) return Refuse(run, "AddComment names no task");
      return host::AddGifBytesComment(&run->gif, reinterpret_cast<const char*>(data))
                 ? 1
                 : Refuse(run, "out of memory");
    case kFinishTask:
      return FinishTask(run, task, value);
    case kStageName:
      TellStage(data != 0 ? reinterpret_cast<const char*>(data) : "");
      return 1;
    case kProgress:
      TellProgress(value, static_cast<int32_t>(data));
      return 1;
    case kOpenHelp:
      return data != 0 ? OpenHelpDocument(reinterpret_cast<const char*>(data)) : 0;
    case kBuildStarting:
      return 1;
    default:
      return 0;  // the clipboard: the page has none to offer
  }
}

void ShowMessage(const HeadlessMessage& message, void* /*user*/) {
  TellMessage(message.text.c_str());
}

std::string g_text;  // the last text handed to the page

}  // namespace

int RunPlugin(const char* script_text, int loop, int32_t button_look) {
  auto run = std::make_unique<WebRun>();
  std::string error;
  run->dialogs = script_text == nullptr;
  if (!run->dialogs && !ParseUserScript(script_text, &run->script, &error)) {
    TellMessage(("internal error: " + error).c_str());
    return kWebFailed;
  }
  // The host's matt colour is the one the plug-in is about to read from its settings file.
  ResetSettings();
  ReadSettings(kSettingsFileName, kSettingsTable, kSettingsCount);
  run->matt = static_cast<uint32_t>(g_settings.TransitionMattcolour) & 0xFFFFFF;
  run->loop = loop;
  run->answers.script = &run->script;
  run->player.script = &run->script;
  if (run->dialogs) {
    AttachWebDialogs(&run->view);
  } else {
    run->view.on_message = ShowMessage;
    AttachScriptPlayer(&run->view, &run->player);
  }
  run->context.interface_version = static_cast<uint16_t>(kPluginInterfaceVersion);
  run->context.callback = WebHostCallback;
  run->context.button_look = button_look;
  // The page writes GIF only: true colour is not offered.
  run->context.capabilities = kCapSupercompress;
  {
    ScopedCurrentView scoped(HeadlessViewOf(&run->view));
    const WindowId page = HeadlessCreateWindow(&run->view, 0, nullptr);
    g_run = run.get();
    (void)RunPluginBuild(page, &run->context);
    g_run = nullptr;
    HeadlessDestroyWindow(&run->view, page);
  }
  g_requests = run->requests;
  if (!run->player.error.empty()) TellMessage(("internal error: " + run->player.error).c_str());
  if (!run->built) {
    if (!run->error.empty()) TellMessage(run->error.c_str());
    return kWebFailed;
  }
  Output& out = TheOutput();
  out.gif = std::move(run->gif);
  out.test = run->test;
  return out.test ? kWebTested : kWebBuilt;
}

}  // namespace segora::web

using segora::web::TheOutput;

extern "C" {

EMSCRIPTEN_KEEPALIVE int SegoraWebRun(const char* script, int loop) {
  // The command line's host asks for standard buttons; so does the scripted page.
  return segora::web::RunPlugin(script, loop, 0);
}

// The plug-in's own dialogs in the page: the person works them until the main dialog closes.
EMSCRIPTEN_KEEPALIVE int SegoraWebRunDialogs(int loop, int button_look) {
  return segora::web::RunPlugin(nullptr, loop, button_look);
}

EMSCRIPTEN_KEEPALIVE const uint8_t* SegoraWebOutputBytes() {
  return TheOutput().gif.bytes.get();
}

EMSCRIPTEN_KEEPALIVE size_t SegoraWebOutputSize() {
  return TheOutput().gif.size;
}

// The names the page offers: the transitions by index, one a line, an empty line, then the
// standard palettes by index.
EMSCRIPTEN_KEEPALIVE const char* SegoraWebNames() {
  std::string& text = segora::web::g_text;
  text.clear();
  for (int i = 0; i < segora::kTransitionCount; ++i)
    text += std::string(segora::kTransitionTable[i].name) + "\n";
  text += "\n";
  for (int k = 0; k < segora::kNamedPaletteCount; ++k)
    text += std::string(segora::PaletteName(k)) + "\n";
  return text.c_str();
}

// The requests the person's actions made in the last run, by name, space-separated.
EMSCRIPTEN_KEEPALIVE const char* SegoraWebRequests() {
  return segora::web::g_requests.c_str();
}

EMSCRIPTEN_KEEPALIVE size_t SegoraWebLiveBlocks() {
  return segora::LiveBlockCount();
}

// The settings as the plug-in reads them now (its file over the defaults), one row a line:
// key, value, flags, minimum, maximum, choices, the advanced dialog's control.
EMSCRIPTEN_KEEPALIVE const char* SegoraWebSettings() {
  using namespace segora;
  ResetSettings();
  ReadSettings(kSettingsFileName, kSettingsTable, kSettingsCount);
  std::string& text = segora::web::g_text;
  text.clear();
  for (int32_t r = 0; r < kSettingsCount; ++r) {
    const SettingDescriptor& row = kSettingsTable[r];
    text += std::string(row.key) + "\t" + std::to_string(*row.value) + "\t" +
            std::to_string(row.flags) + "\t" + std::to_string(row.minimum) + "\t" +
            std::to_string(row.maximum) + "\t" + (row.choices != nullptr ? row.choices : "") +
            "\t" + std::to_string(row.control) + "\n";
  }
  return text.c_str();
}

// Writes the plug-in's settings file: what it holds now with the "Key=Value" lines of
// assignments over it, as the command line's --set does. 1, or 0 for an unknown key or value.
EMSCRIPTEN_KEEPALIVE int SegoraWebWriteSettings(const char* assignments) {
  using namespace segora;
  ResetSettings();
  ReadSettings(kSettingsFileName, kSettingsTable, kSettingsCount);
  const char* p = assignments != nullptr ? assignments : "";
  while (*p != '\0') {
    const char* end = std::strchr(p, '\n');
    const std::string line(p, end != nullptr ? end : p + std::strlen(p));
    p = end != nullptr ? end + 1 : p + line.size();
    const size_t equals = line.find('=');
    if (line.empty()) continue;
    if (equals == std::string::npos) return 0;
    const std::string key = line.substr(0, equals);
    char* stop = nullptr;
    const long long value = std::strtoll(line.c_str() + equals + 1, &stop, 0);
    if (stop == line.c_str() + equals + 1 || *stop != '\0') return 0;
    bool found = false;
    for (int32_t r = 0; r < kSettingsCount && !found; ++r) {
      if (key != kSettingsTable[r].key) continue;
      *kSettingsTable[r].value = static_cast<int32_t>(value);
      found = true;
    }
    if (!found) return 0;
  }
  char path[1024];
  if (!SettingsFolder(kSettingsFileName, path, sizeof path) || !CreateFoldersForFile(path))
    return 0;
  return WriteSettingsFile(path, kSettingsTable, kSettingsCount);
}

}  // extern "C"
