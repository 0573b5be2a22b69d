// SPDX-License-Identifier: MIT
// The entry points a host looks up by name: declared, with their records, by the C header that
// hosts compile against.
#pragma once

#include "segora3/segora3.h"
