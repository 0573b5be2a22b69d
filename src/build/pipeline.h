// The build: the main dialog's image list becomes an animation handed to the host.
#pragma once

#include <cstdint>

#include "records/host_records.h"

namespace segora {

// Text sent with AddComment, lines separated by CR LF, naming the publisher's web page.
[[nodiscard]] const char* DescriptiveComment();

// Runs every stage (Calculating, Adjusting, Building, optional Quantizing and Supercompressing,
// Remapping) over list 113 of the dialog, then hands the frames to the host: CreateTask (or
// CreateTestTask when test is non-zero), AddImage per frame, AddComment, FinishTask. Returns 1
// when the animation was handed over completely, 0 otherwise; every failure has been shown with
// ShowMessage by then, and the list holds exactly the user's entries again.
[[nodiscard]] int BuildPipeline(WindowId dialog, const HostContext* host, int test);

}  // namespace segora
