// SPDX-License-Identifier: MIT
/* The public headers alone, as a third-party host in C includes them. */
#include "segora3/blocks.h"
#include "segora3/segora3.h"

/* A host's callback and context, so that the types are used as a host uses them. */
static int32_t SEGORA3_CDECL Answer(TaskRecord* task, int32_t code, int32_t value, intptr_t data) {
  (void)task;
  (void)value;
  (void)data;
  return code == SEGORA3_BUILD_STARTING;
}

HostContext MakeContext(void);
HostContext MakeContext(void) {
  HostContext context = {0};
  context.interface_version = SEGORA3_INTERFACE_VERSION;
  context.callback = Answer;
  context.capabilities = SEGORA3_CAP_SUPERCOMPRESS | SEGORA3_CAP_TRUE_COLOUR;
  return context;
}

/* On a 32-bit compiler the pointer-sized fields take 4 bytes: the host's own layout. */
SEGORA3_STATIC_ASSERT(sizeof(void*) != 4 || sizeof(ColourRequest) == 28, "ColourRequest, 32-bit");
SEGORA3_STATIC_ASSERT(sizeof(void*) != 4 || offsetof(ColourRequest, owner) == 24,
                      "ColourRequest.owner, 32-bit");
SEGORA3_STATIC_ASSERT(sizeof(void*) != 4 || offsetof(HostContext, reserved2) == 16,
                      "HostContext.reserved2, 32-bit");
