// SPDX-License-Identifier: MIT
// What the Windows test host leaves out of the reference host: it reads BMP pictures only and
// writes frame folders only, so the decoders and writers that need the Linux libraries answer
// as a host without them would ("no image", "cannot write").
#include "image_decode.h"
#include "writer_internal.h"

namespace segora::host {
namespace {

int Unsupported(TaskOutput* out) {
  out->error = "the Windows test host writes frame folders only";
  return 0;
}
int UnsupportedFrame(TaskOutput* out, const DibHeader*, const ImageRecord&) {
  return Unsupported(out);
}
int UnsupportedComment(TaskOutput* out, const char*) {
  return Unsupported(out);
}
void DiscardNothing(TaskOutput*) {}

}  // namespace

// Pictures of the kinds the test host does not read are "unsupported kind".
ImageHandle DecodePng(const uint8_t*, size_t, const DecodeOptions&, LoadFailure* failure) {
  return FailDecode(failure, LoadFailure::kUnsupported);
}
ImageHandle DecodeJpeg(const uint8_t*, size_t, const DecodeOptions&, LoadFailure* failure) {
  return FailDecode(failure, LoadFailure::kUnsupported);
}
ImageHandle DecodeGif(const uint8_t*, size_t, const DecodeOptions&, LoadFailure* failure) {
  return FailDecode(failure, LoadFailure::kUnsupported);
}
ImageHandle DecodeWebp(const uint8_t*, size_t, const DecodeOptions&, LoadFailure* failure) {
  return FailDecode(failure, LoadFailure::kUnsupported);
}
int ProbeWebp(const uint8_t*, size_t, int32_t*, int32_t*) {
  return 0;
}
int WritePngFrame(const FrameCanvas&, const std::string&) {
  return 0;
}
// No PNG frames: a folder asked for them cannot be begun.
void PngFramesStopper::operator()(PngFrames*) const {}
PngFrames* StartPngFrames(int, int) {
  return nullptr;
}
int QueuePngFrame(PngFrames*, const FrameCanvas&, const std::string&, int32_t, PngFailure*) {
  return 0;
}
int FinishPngFrames(PngFrames*, const std::string&, PngFailure*) {
  return 0;
}

const TaskWriter kGifWriter = {OutputKind::kGif,   Unsupported, UnsupportedFrame,
                               UnsupportedComment, Unsupported, DiscardNothing};
const TaskWriter kWebpWriter = {OutputKind::kWebp,  Unsupported, UnsupportedFrame,
                                UnsupportedComment, Unsupported, DiscardNothing};

}  // namespace segora::host
