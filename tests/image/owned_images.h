// SPDX-License-Identifier: MIT
// Images a colour test makes and keeps until it ends.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "image/dib.h"

namespace segora::testing {

// Owns images for a test.
struct Images {
  std::vector<ImageHandle> all;
  ~Images() {
    for (ImageHandle h : all) FreeBlock(h);
  }
  ImageHandle Add(ImageHandle h) {
    EXPECT_NE(h, 0u);
    all.push_back(h);
    return h;
  }
};

}  // namespace segora::testing
