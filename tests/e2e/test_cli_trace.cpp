// SPDX-License-Identifier: MIT
// The host's trace of `segora build` runs against the documented request order: one Add (a
// LoadImageFile) per picture in command-line order, BuildStarting, the stages with their
// progress values, the task, its frames, the comment and FinishTask — for one image, several,
// a Test build, true colour, and the host refusing the task or an image.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "host/host_test_support.h"
#include "pipeline/pipeline.h"

namespace segora::testing {
namespace {

struct TraceCase {
  const char* name;
  std::vector<int> photos;
  std::vector<std::string> options;
  int status;
  // What the documented order depends on.
  bool test = false;
  bool custom_palette = true;
  bool true_colour = false;
  bool comment = true;
  std::vector<int32_t> delays;       // per frame (None: one still frame per entry)
  std::vector<int32_t> transparent;  // per frame; kAnyColour where an unused colour is chosen
  int refuse_add = -1;
  bool refuse_create = false;
  const char* message = "";
};

constexpr int32_t kAnyColour = -2;

// With a computed palette and supercompression, unchanged pixels take the first entry after the
// used ones; the photographs have far more than 255 colours, so it is 255.
const TraceCase kTraceCases[] = {
    {"one image: blank entry, then the picture",
     {0},
     {"--pause", "30"},
     0,
     false,
     true,
     false,
     true,
     {30, 30},
     {-1, 255}},
    {"several images with an override",
     {0, 1, 2},
     {"--pause", "20", "--override", "1:None:45:3"},
     0,
     false,
     true,
     false,
     true,
     {20, 45, 20},
     {-1, 255, 255}},
    {"test build", {0, 1}, {"--test"}, 0, true, true, false, true, {100, 100}, {-1, -1}},
    {"true colour",
     {0, 1, 2},
     {"--set", "TransitionTruecolour=1", "--delay", "9"},
     0,
     false,
     false,
     true,
     true,
     {100, 100, 100},
     {-1, kAnyColour, kAnyColour}},
    {"standard palette without comment",
     {3, 4},
     {"--set", "TransitionCustompalette=0", "--set", "AddDescriptiveCommentBlock=0"},
     0,
     false,
     false,
     false,
     false,
     {100, 100},
     {-1, -1}},
    {"refused AddImage",
     {0, 1, 2},
     {"--refuse-add", "1"},
     1,
     false,
     true,
     false,
     true,
     {100, 100, 100},
     {-1, 255, 255},
     1,
     false,
     "There has been an error adding an image to the current file object."},
    {"refused CreateTask",
     {0, 1},
     {"--refuse-create"},
     1,
     false,
     true,
     false,
     true,
     {100, 100},
     {-1, 255},
     -1,
     true,
     "Error creating new task."},
};

std::string Escaped(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\r')
      out += "\\r";
    else if (*p == '\n')
      out += "\\n";
    else
      out += *p;
  }
  return out;
}

void AddStage(std::vector<TraceLine>* t, const char* name) {
  t->push_back({10, "StageName", 0, name});
}
void AddProgress(std::vector<TraceLine>* t, int32_t position, int32_t total) {
  t->push_back({13, "Progress", position, std::to_string(position) + "/" + std::to_string(total)});
}

// The documented order, written out from the rules rather than from the code.
std::vector<TraceLine> ExpectedTrace(const TraceCase& c, const std::vector<std::string>& paths,
                                     const std::vector<TraceLine>& actual) {
  std::vector<TraceLine> t;
  for (const std::string& p : paths) t.push_back({8, "LoadImageFile", 0, p});
  t.push_back({18, "BuildStarting", 0, ""});
  const int n = std::max<int>(static_cast<int>(paths.size()), 2);
  const int f = n;  // None gives one frame per entry
  const bool supercompress = !c.test;
  AddStage(&t, "Calculating");
  for (const char* stage : {"Adjusting", "Building"}) {
    AddStage(&t, stage);
    for (int i = 0; i < n; ++i) AddProgress(&t, i + 1, n);
    AddProgress(&t, 0, 0);
  }
  if (c.custom_palette && !c.true_colour) AddStage(&t, "Quantizing");
  if (supercompress) {
    AddStage(&t, "Supercompressing");
    for (int i = 0; i < f; ++i) AddProgress(&t, i, f);
    AddProgress(&t, 0, 0);
  }
  AddStage(&t, "Remapping");
  for (int i = 0; i < f; ++i) AddProgress(&t, i, f);
  AddProgress(&t, 0, 0);
  t.push_back({c.test ? 5 : 1, c.test ? "CreateTestTask" : "CreateTask", 0,
               "bits=8 width=80 height=60 frames=" + std::to_string(f)});
  if (c.refuse_create) return t;
  for (int i = 0; i < f; ++i) {
    int64_t transparent = c.transparent[i];
    if (transparent == kAnyColour) {
      // The unused colour the build picked: taken from the run, checked to be a colour.
      for (const TraceLine& a : actual)
        if (a.name == "AddImage" && DetailNumber(a.detail, "index") == i)
          transparent = DetailNumber(a.detail, "transparent");
      EXPECT_GE(transparent, 0);
      EXPECT_LE(transparent, 0xFFFFFF);
    }
    t.push_back({2, "AddImage", 0,
                 "index=" + std::to_string(i) + " delay=" + std::to_string(c.delays[i]) +
                     " transparent=" + std::to_string(transparent)});
    if (i == c.refuse_add) {
      t.push_back({4, "FinishTask", 0, ""});
      return t;
    }
  }
  if (c.comment) t.push_back({3, "AddComment", 0, Escaped(DescriptiveComment())});
  t.push_back({4, "FinishTask", 1, ""});
  return t;
}

TEST(CliTrace, RequestsFollowTheDocumentedOrder) {
  for (const TraceCase& c : kTraceCases) {
    SCOPED_TRACE(c.name);
    const std::string folder = ScratchFolder("cli-trace");
    const std::vector<std::string> images = WriteSamplePictures(folder, c.photos, 8);
    ASSERT_EQ(images.size(), c.photos.size());
    std::vector<std::string> args{"build"};
    args.insert(args.end(), images.begin(), images.end());
    // The trace is also copied aside: a failed build leaves no folder to hold it.
    std::filesystem::create_directories(folder + "/copy");
    args.insert(args.end(), {"--transition", "None", "-q", "--trace-copy",
                             folder + "/copy/trace.txt", "-o", folder + "/out/"});
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = RunSegora(args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    if (c.status == 0) {
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(ReadTrace(folder + "/out"), ReadTrace(folder + "/copy"));
    } else {
      EXPECT_FALSE(std::filesystem::exists(folder + "/out"));
    }
    const std::vector<TraceLine> actual = ReadTrace(folder + "/copy");
    EXPECT_EQ(FormatTrace(actual), FormatTrace(ExpectedTrace(c, images, actual)));
    EXPECT_EQ(actual, ExpectedTrace(c, images, actual));
  }
}

}  // namespace
}  // namespace segora::testing
