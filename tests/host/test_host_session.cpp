// SPDX-License-Identifier: MIT
// The reference host's callback: answers, refusals, the trace and the folder output for
// hand-made sequences of requests such as a build sends them.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/host_test_support.h"
#include "host_session.h"
#include "image_decode.h"
#include "support/fixtures.h"

namespace segora {
namespace {

using host::HostSession;
using testing::MakeImageRecord;

// Makes a session current for the scope of a test and ends it however the test ends.
class SessionScope {
 public:
  // The session must outlive the scope, so the tests declare it first. Whatever is written when a
  // session ends can be read only after the scope has closed.
  explicit SessionScope(HostSession* session) { host::BeginHostSession(session); }
  ~SessionScope() { static_cast<void>(host::EndHostSession()); }
  SessionScope(const SessionScope&) = delete;
  SessionScope& operator=(const SessionScope&) = delete;
};

// Puts the code first and the task last, so that requests without a task or data stay short. The
// answer is the callback's own, unchanged.
int32_t Call(int32_t code, int32_t value = 0, intptr_t data = 0, TaskRecord* task = nullptr) {
  return host::ReferenceHostCallback(task, code, value, data);
}
// Requests carry pointers as integers in their data argument; the text has to stay alive until the
// call returns.
intptr_t Text(const char* text) {
  return reinterpret_cast<intptr_t>(text);
}
template <typename T>
intptr_t Record(T* record) {
  return reinterpret_cast<intptr_t>(record);
}

// A 3 x 2 task of 4 bits. The palette bytes are i * 7 cut to 8 bits, so byte 36 is 252 and byte 37
// is 259 - 256 = 3. All 768 bytes are filled although 4 bits reach only 16 colours, because
// task.txt lists the whole table.
TaskRecord SmallTask(int frames) {
  TaskRecord task{};
  task.size = sizeof(TaskRecord);
  task.version = kPluginInterfaceVersion;
  task.window = 77;
  task.bits = 4;
  task.width = 3;
  task.height = 2;
  for (int i = 0; i < 768; ++i) task.palette[i] = static_cast<uint8_t>(i * 7);
  task.frame_count = frames;
  return task;
}

// A 3 x 2 frame of 4 bits with the task's palette and indices (x + y + n) mod 15.
ImageHandle SmallFrame(const TaskRecord& task, int n) {
  // The caller owns the image. With the n used in these tests (0 to 3) the indices run from 0 to
  // at most 2 + 1 + 3 = 6, so no pixel has index 14, which the tests name as transparent.
  ImageHandle image = CreateImage(3, 2, task.palette, 4);
  BlockLock lock(image);
  auto* h = lock.as<DibHeader>();
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) WritePixel(h, x, y, static_cast<uint32_t>((x + y + n) % 15));
  return image;
}

std::string ReadText(const std::string& path) {
  const testing::Bytes bytes = testing::ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Bits, width and height are written out as SmallTask sets them; only the frame count and the
// palette come from the task. A task of another size would need this text changed.
std::string ExpectedTaskText(const TaskRecord& task) {
  std::string text =
      "bits 4\nwidth 3\nheight 2\nframes " + std::to_string(task.frame_count) + "\npalette ";
  // Two digits and the closing zero. The palette line therefore starts 00070e15.
  char hex[3];
  for (uint8_t b : task.palette) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    text += hex;
  }
  return text + "\n";
}

// Keeps its own copy of the stage name, so events can be compared after the session has moved on
// to other stages.
struct Event {
  int32_t code;
  std::string stage;
  int32_t position, total;
  bool operator==(const Event&) const = default;
};

// The user pointer must be the vector of Event that the test stored in observer_user.
void RecordEvent(void* user, const host::HostProgressEvent& event) {
  static_cast<std::vector<Event>*>(user)->push_back(
      {event.code, event.stage, event.position, event.total});
}

TEST(HostSession, FolderOutputOfAThreeFrameTask) {
  testing::BlockLeakCheck leaks;
  // The output is a folder inside the scratch folder, one that does not exist until the session
  // makes it.
  const std::string folder = testing::ScratchFolder("HostSession.Folder") + "/out";
  HostSession session;
  session.output_kind = host::OutputKind::kFolder;
  session.output_path = folder;
  std::vector<Event> events;
  session.progress_observer = RecordEvent;
  session.observer_user = &events;
  TaskRecord task = SmallTask(3);
  std::vector<ImageHandle> frames = {SmallFrame(task, 0), SmallFrame(task, 1), SmallFrame(task, 2)};
  std::vector<testing::Bytes> blocks;
  // The bytes are copied now because the frames are freed as soon as they are handed over. A row
  // of three 4-bit pixels needs 2 bytes and is padded to 4.
  for (ImageHandle f : frames) {
    BlockLock lock(f);
    const auto* bytes = lock.as<const uint8_t>();
    blocks.emplace_back(bytes, bytes + 112);  // 40 + 16 * 4 + 2 rows of 4 bytes
    ASSERT_EQ(BlockSize(f), 112u);
  }
  {
    SessionScope scope(&session);
    EXPECT_EQ(Call(kBuildStarting), 1);
    EXPECT_EQ(Call(kStageName, 0, Text("Calculating")), 1);
    EXPECT_EQ(Call(kStageName, 0, Text("Adjusting")), 1);
    EXPECT_EQ(Call(kProgress, 1, 2), 1);
    EXPECT_EQ(Call(kProgress, 2, 2), 1);
    EXPECT_EQ(Call(kProgress, 0, 0), 1);
    EXPECT_EQ(Call(kStageName, 0, Text("Remapping")), 1);
    EXPECT_EQ(Call(kCreateTask, 0, Record(&task)), 1);
    // The first frame has no transparent index; the other two name one, which has to show up in
    // the trace.
    const int32_t transparent[3] = {-1, 14, 14};
    const int delays[3] = {100, 5, 5};
    for (int i = 0; i < 3; ++i) {
      ImageRecord record = MakeImageRecord(frames[i], delays[i], i, transparent[i]);
      EXPECT_EQ(Call(kAddImage, 0, Record(&record), &task), 1) << session.error;
      FreeBlock(frames[i]);  // the host has taken what it needs
    }
    EXPECT_EQ(Call(kAddComment, 0, Text("CREATED BY...\r\n\r\nSee"), &task), 1);
    EXPECT_EQ(Call(kFinishTask, 1, 0, &task), 1);
  }
  // A line holds the code, the name and the value, then a detail for some requests, parted by
  // tabs. For progress the detail is value/data: the call with 1 and 2 gives 1/2. Line ends inside
  // the comment text appear as escapes.
  const std::string trace =
      "18\tBuildStarting\t0\n"
      "10\tStageName\t0\tCalculating\n"
      "10\tStageName\t0\tAdjusting\n"
      "13\tProgress\t1\t1/2\n"
      "13\tProgress\t2\t2/2\n"
      "13\tProgress\t0\t0/0\n"
      "10\tStageName\t0\tRemapping\n"
      "1\tCreateTask\t0\tbits=4 width=3 height=2 frames=3\n"
      "2\tAddImage\t0\tindex=0 delay=100 transparent=-1\n"
      "2\tAddImage\t0\tindex=1 delay=5 transparent=14\n"
      "2\tAddImage\t0\tindex=2 delay=5 transparent=14\n"
      "3\tAddComment\t0\tCREATED BY...\\r\\n\\r\\nSee\n"
      "4\tFinishTask\t1\n";
  EXPECT_EQ(session.trace, trace);
  // The folder's copy must equal the trace kept in memory, the FinishTask line included.
  EXPECT_EQ(ReadText(folder + "/trace.txt"), trace);
  EXPECT_EQ(ReadText(folder + "/task.txt"), ExpectedTaskText(task));
  EXPECT_EQ(session.tasks_created, 1);
  EXPECT_EQ(session.tasks_completed, 1);
  // A 14-byte file header (size 126, pixels at 14 + 40 + 64 = 118), then the block as it was.
  const testing::Bytes file_header = {'B', 'M', 126, 0, 0, 0, 0, 0, 0, 0, 118, 0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%04d.bmp", i);
    // 14 + 112 = 126 bytes, the size that the file header names.
    testing::Bytes expected(file_header.size() + blocks[i].size());
    std::copy(file_header.begin(), file_header.end(), expected.begin());
    std::copy(blocks[i].begin(), blocks[i].end(), expected.begin() + 14);
    const testing::Bytes bmp = testing::ReadBytes(folder + name);
    EXPECT_EQ(bmp, expected) << name;
    // Any BMP reader sees the frame's indices again.
    OwnedBlock decoded(host::DecodeBmp(bmp.data(), bmp.size()));
    ASSERT_TRUE(decoded);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(testing::PixelAt(decoded.get(), x, y), static_cast<uint32_t>((x + y + i) % 15));
  }
  // One file for each frame and none beyond: the numbers start at 0, so the third frame is the
  // last.
  EXPECT_FALSE(testing::FileExists(folder + "/frame_0003.bmp"));
  // Progress events carry the name of the latest stage. The last five events come from the host
  // itself, as no request names Writing: it counts the frames taken, from 0 to the 3 that the task
  // announces. The comment and the end of the task give no event.
  const std::vector<Event> expected_events = {
      {kStageName, "Calculating", 0, 0}, {kStageName, "Adjusting", 0, 0},
      {kProgress, "Adjusting", 1, 2},    {kProgress, "Adjusting", 2, 2},
      {kProgress, "Adjusting", 0, 0},    {kStageName, "Remapping", 0, 0},
      {kStageName, "Writing", 0, 0},     {kProgress, "Writing", 0, 3},
      {kProgress, "Writing", 1, 3},      {kProgress, "Writing", 2, 3},
      {kProgress, "Writing", 3, 3}};
  EXPECT_EQ(events, expected_events);
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST(HostSession, RefusedAddImageEndsTheTaskWithTheFramesBeforeIt) {
  testing::BlockLeakCheck leaks;
  const std::string folder = testing::ScratchFolder("HostSession.RefusedAdd") + "/out";
  HostSession session;
  session.output_kind = host::OutputKind::kFolder;
  session.output_path = folder;
  // The trace goes beside the output folder, since that folder must not exist at the end.
  session.trace_copy = folder + "-trace.txt";
  // Counted from 0: the first frame is taken and the second refused.
  session.refuse_add_image = 1;
  TaskRecord task = SmallTask(3);
  {
    // The frames are declared before the scope, so the session has ended before they are freed.
    OwnedBlock f0(SmallFrame(task, 0)), f1(SmallFrame(task, 1));
    SessionScope scope(&session);
    EXPECT_EQ(Call(kCreateTestTask, 0, Record(&task)), 1);
    ImageRecord r0 = MakeImageRecord(f0.get(), 100, 0, -1),
                r1 = MakeImageRecord(f1.get(), 5, 1, -1);
    EXPECT_EQ(Call(kAddImage, 0, Record(&r0), &task), 1);
    EXPECT_EQ(Call(kAddImage, 0, Record(&r1), &task), 0);
    // The answer 1 means that the request was accepted, not that the task succeeded: with the
    // value 0 it ends unfinished and tasks_completed stays 0.
    EXPECT_EQ(Call(kFinishTask, 0, 0, &task), 1);
    // The task is closed: nothing more names it.
    EXPECT_EQ(Call(kAddImage, 0, Record(&r1), &task), 0);
  }
  // Refused requests are traced as well, even the one sent after the task was closed; the answers
  // are not part of the trace.
  const std::string trace =
      "5\tCreateTestTask\t0\tbits=4 width=3 height=2 frames=3\n"
      "2\tAddImage\t0\tindex=0 delay=100 transparent=-1\n"
      "2\tAddImage\t0\tindex=1 delay=5 transparent=-1\n"
      "4\tFinishTask\t0\n"
      "2\tAddImage\t0\tindex=1 delay=5 transparent=-1\n";
  EXPECT_EQ(session.trace, trace);
  EXPECT_EQ(ReadText(folder + "-trace.txt"), trace);  // copied when the session ended
  // A task that ends unfinished leaves no output, not the frames it got to.
  EXPECT_FALSE(std::filesystem::exists(folder));
  // Working folders count here too, so the frame already taken has left nothing behind.
  EXPECT_TRUE(testing::PartFilesBeside(folder).empty());
  EXPECT_EQ(session.tasks_created, 1);
  EXPECT_EQ(session.tasks_completed, 0);
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST(HostSession, RefusedCreateTaskOpensNothing) {
  const std::string folder = testing::ScratchFolder("HostSession.RefusedCreate") + "/out";
  HostSession session;
  session.output_kind = host::OutputKind::kFolder;
  session.output_path = folder;
  session.trace_copy = folder + "-trace.txt";
  session.refuse_create = true;
  TaskRecord task = SmallTask(2);
  OwnedBlock frame(SmallFrame(task, 0));
  ImageRecord record = MakeImageRecord(frame.get(), 5, 0, -1);
  {
    SessionScope scope(&session);
    // Without an accepted task there is none for the frame to belong to, so the sound record that
    // follows is refused as well. Both requests still reach the trace.
    EXPECT_EQ(Call(kCreateTask, 0, Record(&task)), 0);
    EXPECT_EQ(Call(kAddImage, 0, Record(&record), &task), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_EQ(ReadText(folder + "-trace.txt"),
            "1\tCreateTask\t0\tbits=4 width=3 height=2 frames=2\n"
            "2\tAddImage\t0\tindex=0 delay=5 transparent=-1\n");
  EXPECT_EQ(session.tasks_created, 0);
}

TEST(HostSession, RequestsThatNameTheWrongTaskOrABadImageAreRefused) {
  HostSession session;  // no output: tasks are accepted, frames checked and dropped
  // The two records have equal contents, so the host can tell them apart only by their address.
  TaskRecord task = SmallTask(2), other = SmallTask(2);
  OwnedBlock frame(SmallFrame(task, 0));
  OwnedBlock bad(AllocBlock(kBlockMovable | kBlockZeroInit, 30));  // shorter than a header
  ImageRecord good_record = MakeImageRecord(frame.get(), 5, 0, -1),
              bad_record = MakeImageRecord(bad.get(), 5, 1, -1);
  SessionScope scope(&session);
  EXPECT_EQ(Call(kAddImage, 0, Record(&good_record), &task), 0);  // no task yet
  EXPECT_EQ(Call(kCreateTask, 0, 0), 0);                          // no record
  ASSERT_EQ(Call(kCreateTask, 0, Record(&task)), 1);
  EXPECT_EQ(Call(kCreateTask, 0, Record(&other)), 0);  // one task at a time
  EXPECT_EQ(Call(kAddImage, 0, Record(&good_record), &other), 0);
  EXPECT_EQ(Call(kAddImage, 0, Record(&bad_record), &task), 0);
  EXPECT_EQ(Call(kAddImage, 0, 0, &task), 0);
  // The refusals above have left the open task usable: the same record that was turned down for
  // the other task is now taken.
  EXPECT_EQ(Call(kAddImage, 0, Record(&good_record), &task), 1);
  // Finishing the wrong task must not close the open one, which the next call shows.
  EXPECT_EQ(Call(kFinishTask, 1, 0, &other), 0);
  EXPECT_EQ(Call(kFinishTask, 1, 0, &task), 1);
  EXPECT_EQ(session.tasks_completed, 1);
}

TEST(HostSession, LoadImageFileHandsOverANewImage) {
  testing::BlockLeakCheck leaks;
  HostSession session;
  SessionScope scope(&session);
  const std::string photo = testing::PhotoPath(2);
  const std::string missing = testing::ScratchFolder("HostSession.Load") + "/missing.png";
  // The answer is the image handle itself, and the image belongs to the caller; OwnedBlock frees
  // it.
  OwnedBlock image(static_cast<ImageHandle>(Call(kLoadImageFile, 0, Text(photo.c_str()))));
  ASSERT_TRUE(image);
  OwnedBlock reference(testing::LoadPhoto(2));
  EXPECT_TRUE(testing::SameImage(image.get(), reference.get()));
  // A file that isn't there and a null path both give 0. They are traced but not counted, so
  // images_loaded stays at 1; the null path leaves its line without a detail.
  EXPECT_EQ(Call(kLoadImageFile, 0, Text(missing.c_str())), 0);
  EXPECT_EQ(Call(kLoadImageFile, 0, 0), 0);
  EXPECT_EQ(session.images_loaded, 1);
  EXPECT_EQ(session.trace, "8\tLoadImageFile\t0\t" + photo + "\n8\tLoadImageFile\t0\t" + missing +
                               "\n8\tLoadImageFile\t0\n");
  // Both images are freed before counting, or they would show up as leaked while still held here.
  image.reset();
  reference.reset();
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST(HostSession, ServicesTheHostDoesNotOfferAreCancelled) {
  HostSession session;
  SessionScope scope(&session);
  char files[kFileListBufferSize] = {};
  // The answer 0 stands for a cancelled dialog. Each request is still traced, and a code that the
  // host doesn't know, such as 42, is written as Unknown with its value.
  EXPECT_EQ(Call(kChooseFiles, 5, Record(files)), 0);
  EXPECT_EQ(Call(kOpenHelp, 0, Text("SGRWIPE3.HTML#ADVANCED")), 0);
  ColourRequest colour{};
  EXPECT_EQ(Call(kChooseColour, 0, Record(&colour)), 0);
  EXPECT_EQ(Call(kPasteImage, 0, 5), 0);
  EXPECT_EQ(Call(42, 3, 0), 0);
  EXPECT_EQ(session.trace,
            "7\tChooseFiles\t5\n"
            "9\tOpenHelp\t0\tSGRWIPE3.HTML#ADVANCED\n"
            "11\tChooseColour\t0\n"
            "14\tPasteImage\t0\n"
            "42\tUnknown\t3\n");
}

TEST(HostSession, TextsStayOnOneTraceLine) {
  HostSession session;
  SessionScope scope(&session);
  // Tabs part the fields and a line end closes the record, so either one inside a text would break
  // the trace. They are written as backslash escapes instead.
  EXPECT_EQ(Call(kStageName, 0, Text("one\ttwo\r\nthree")), 1);
  // A null text is still answered with 1; its trace line ends after the value, with no tab behind
  // it.
  EXPECT_EQ(Call(kStageName, 0, 0), 1);
  EXPECT_EQ(session.trace, "10\tStageName\t0\tone\\ttwo\\r\\nthree\n10\tStageName\t0\n");
  EXPECT_EQ(session.stage, "");
}

TEST(HostSession, WithoutASessionEveryRequestIsRefused) {
  // Holds only if every earlier test in the same process has ended its session, which is what
  // SessionScope is for.
  ASSERT_EQ(host::CurrentHostSession(), nullptr);
  TaskRecord task = SmallTask(1);
  EXPECT_EQ(Call(kCreateTask, 0, Record(&task)), 0);
  EXPECT_EQ(Call(kStageName, 0, Text("Calculating")), 0);
  EXPECT_EQ(Call(kBuildStarting), 0);
}

TEST(HostSession, BeginningAnotherSessionEndsTheFirstAndItsOpenTask) {
  const std::string path = testing::ScratchFolder("HostSession.Switch") + "/out.gif";
  HostSession first, second;
  first.output_kind = host::OutputKind::kGif;
  first.output_path = path;
  TaskRecord task = SmallTask(1);
  // Begun without a SessionScope, because the switch from one session to the next is what is
  // tested; the end comes by hand below.
  host::BeginHostSession(&first);
  ASSERT_EQ(Call(kCreateTask, 0, Record(&task)), 1);
  // While the task is open its output exists only under a part name.
  EXPECT_EQ(testing::PartFilesBeside(path).size(), 1u);
  // The switch must end the first session fully: its part file goes and its task pointer is
  // cleared, so it no longer refers to the caller's record.
  host::BeginHostSession(&second);
  EXPECT_EQ(host::CurrentHostSession(), &second);
  EXPECT_TRUE(testing::PartFilesBeside(path).empty());
  EXPECT_EQ(first.task, nullptr);
  EXPECT_EQ(Call(kFinishTask, 1, 0, &task), 0);  // the second session knows no such task
  EXPECT_TRUE(host::EndHostSession());
  EXPECT_EQ(host::CurrentHostSession(), nullptr);
}

TEST(HostSession, GifOutputThroughTheCallback) {
  const std::string path = testing::ScratchFolder("HostSession.Gif") + "/out.gif";
  HostSession session;
  session.output_kind = host::OutputKind::kGif;
  session.output_path = path;
  TaskRecord task = SmallTask(2);
  // The indices are 0 to 3 in the first frame and 3 to 6 in the second, each pixel differing by 3,
  // so a second frame that wasn't drawn would be noticed. Both blocks live to the end of the test
  // because ViewerCanvases reads them again.
  OwnedBlock f0(SmallFrame(task, 0)), f1(SmallFrame(task, 3));
  {
    SessionScope scope(&session);
    ASSERT_EQ(Call(kCreateTask, 0, Record(&task)), 1);
    ImageRecord r0 = MakeImageRecord(f0.get(), 100, 0, -1),
                r1 = MakeImageRecord(f1.get(), 5, 1, 14);
    EXPECT_EQ(Call(kAddImage, 0, Record(&r0), &task), 1);
    EXPECT_EQ(Call(kAddImage, 0, Record(&r1), &task), 1);
    EXPECT_EQ(Call(kAddComment, 0, Text("hello"), &task), 1);
    EXPECT_EQ(Call(kFinishTask, 1, 0, &task), 1);
  }
  // Read only after the scope has ended the session, and decoded with giflib, so the check doesn't
  // rest on the writer's own view of the file.
  const testing::DecodedAnimation gif = testing::ReadGifBack(path);
  ASSERT_TRUE(gif.ok);
  // Index 14 occurs in neither frame, so the second canvas is the second frame in full.
  const std::vector<testing::Canvas> expected =
      testing::ViewerCanvases(3, 2, {f0.get(), f1.get()}, {-1, 14});
  ASSERT_EQ(gif.frames.size(), 2u);
  EXPECT_EQ(gif.frames[0], expected[0]);
  EXPECT_EQ(gif.frames[1], expected[1]);
  EXPECT_EQ(gif.delays, (std::vector<int>{100, 5}));
  EXPECT_EQ(gif.comments, std::vector<std::string>{"hello"});
  // The trace file belongs to the folder output; a GIF gets no such file beside it.
  EXPECT_FALSE(testing::FileExists(std::filesystem::path(path).parent_path() / "trace.txt"));
}

TEST(HostSession, HostContextNamesTheCallback) {
  const HostContext context = host::MakeHostContext(kCapSupercompress | kCapTrueColour);
  // The record is packed: read the fields into locals before comparing them.
  const unsigned version = context.interface_version;
  const HostCallback callback = context.callback;
  const unsigned capabilities = context.capabilities;
  const int look = context.button_look;
  EXPECT_EQ(version, 4096u);
  // The same function that Call uses, so the tests above exercise what a plug-in reaches through
  // this context.
  EXPECT_EQ(callback, &host::ReferenceHostCallback);
  EXPECT_EQ(capabilities, unsigned{kCapSupercompress | kCapTrueColour});
  EXPECT_EQ(look, 0);
}

}  // namespace
}  // namespace segora
