// SPDX-License-Identifier: MIT
// The animated WebP task writer (libwebp's animation encoder). Every frame is composited onto
// a canvas of the task's size before encoding, as a viewer would show it: pixels of the
// frame's transparent value (a colour for 24 and 32-bit frames, an index for palette frames,
// whose indices go through the frame's own table) keep what the previous frames left there.
// The encoder then gets the whole canvas, loops as asked (endlessly by default), and takes
// delays in milliseconds.
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>
#include <new>

#include "writer_internal.h"

namespace segora::host {
namespace {

struct WebpState {
  WebPAnimEncoder* encoder = nullptr;
  WebPConfig config{};
  FrameCanvas canvas;
  int64_t timestamp_ms = 0;  // start of the next frame
};

WebpState* StateOf(TaskOutput* out) {
  return static_cast<WebpState*>(out->state);
}

void FreeWebp(TaskOutput* out) {
  WebpState* state = StateOf(out);
  out->state = nullptr;
  if (state == nullptr) return;
  if (state->encoder != nullptr) WebPAnimEncoderDelete(state->encoder);
  delete state;
}

int Fail(TaskOutput* out, const char* why) {
  out->error = why;
  return 0;
}

int BeginWebp(TaskOutput* out) {
  auto* state = new (std::nothrow) WebpState();
  if (state == nullptr) return Fail(out, "out of memory");
  out->state = state;
  if (!MakeFrameCanvas(&state->canvas, out->task.width, out->task.height)) {
    FreeWebp(out);
    return Fail(out, "out of memory");
  }
  if (!WebPConfigInit(&state->config)) {
    FreeWebp(out);
    return Fail(out, "the WebP encoder cannot be set up");
  }
  state->config.lossless = out->options.webp_lossless != 0 ? 1 : 0;
  state->config.quality = static_cast<float>(out->options.webp_quality);
  state->config.method = out->options.webp_method;
  state->config.exact = 1;
  WebPAnimEncoderOptions options;
  if (!WebPValidateConfig(&state->config) || !WebPAnimEncoderOptionsInit(&options)) {
    FreeWebp(out);
    return Fail(out, "the WebP settings are out of range");
  }
  options.anim_params.loop_count = out->options.loop < 0 ? 0 : out->options.loop;
  options.allow_mixed = 0;
  state->encoder = WebPAnimEncoderNew(out->task.width, out->task.height, &options);
  if (state->encoder == nullptr) {
    FreeWebp(out);
    return Fail(out, "the WebP encoder cannot be set up");
  }
  return 1;
}

int AddWebpFrame(TaskOutput* out, const DibHeader* frame, const ImageRecord& record) {
  WebpState* state = StateOf(out);
  if (!CompositeFrame(&state->canvas, frame, record.transparent))
    return Fail(out, "the frame's depth is not supported");
  const int canvas_width = out->task.width;

  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return Fail(out, "the WebP encoder cannot be set up");
  picture.use_argb = 1;
  picture.width = out->task.width;
  picture.height = out->task.height;
  if (!WebPPictureAlloc(&picture)) return Fail(out, "out of memory");
  for (int y = 0; y < picture.height; ++y) {
    std::memcpy(picture.argb + static_cast<size_t>(y) * picture.argb_stride,
                state->canvas.pixels.get() + static_cast<size_t>(y) * canvas_width,
                sizeof(uint32_t) * static_cast<size_t>(canvas_width));
  }
  const int added = WebPAnimEncoderAdd(state->encoder, &picture,
                                       static_cast<int>(state->timestamp_ms), &state->config);
  WebPPictureFree(&picture);
  if (!added) return Fail(out, "the WebP encoder refused the frame");
  state->timestamp_ms += 10 * static_cast<int64_t>(ClampedDelay(record.delay));
  if (state->timestamp_ms > INT_MAX) return Fail(out, "the animation is too long for WebP");
  return 1;
}

// Animated WebP files have no place for a comment; it stays in the host's trace.
int AddWebpComment(TaskOutput*, const char*) {
  return 1;
}

int FinishWebp(TaskOutput* out) {
  WebpState* state = StateOf(out);
  if (out->frames_written == 0) {
    FreeWebp(out);
    return Fail(out, "the task has no frames");
  }
  WebPData data;
  WebPDataInit(&data);
  const int ok =
      WebPAnimEncoderAdd(state->encoder, nullptr, static_cast<int>(state->timestamp_ms), nullptr) &&
      WebPAnimEncoderAssemble(state->encoder, &data);
  FreeWebp(out);
  if (!ok) {
    WebPDataClear(&data);
    return Fail(out, "the WebP encoder failed");
  }
  // libwebp merges a frame that shows what the one before it left into that one's duration.
  if (WebPDemuxer* demux = WebPDemux(&data)) {
    out->frames_in_file = static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT));
    WebPDemuxDelete(demux);
  }
  const int fd = CreatePartFile(out);
  if (fd < 0) {
    WebPDataClear(&data);
    return 0;
  }
  const int written = WriteAndClose(fd, data.bytes, data.size);
  const int saved = errno;
  WebPDataClear(&data);
  if (!written) {
    RemovePartFile(out);
    out->error = SystemReason(("cannot write " + out->path).c_str(), saved);
    return 0;
  }
  return CommitPartFile(out);
}

void DiscardWebp(TaskOutput* out) {
  FreeWebp(out);
}

}  // namespace

const TaskWriter kWebpWriter = {OutputKind::kWebp, BeginWebp,  AddWebpFrame,
                                AddWebpComment,    FinishWebp, DiscardWebp};

}  // namespace segora::host
