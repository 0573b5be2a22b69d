// SPDX-License-Identifier: MIT
/* Stands in for the compiler's crtbegin.o in the Windows binaries (cmake/SegoraWindows.cmake
 * puts it first on the start files' search path).
 *
 * The compiler's own one registers the binary's unwind tables at load time, but first asks
 * Windows whether a shared libgcc_s_dw2-1.dll is in the process, so as to register them with
 * that copy instead. The binaries link libgcc statically and ship no such DLL: the question
 * only makes the loader search for the name along the DLL search path, and should another
 * program have loaded a copy of that name, the plug-in would take it into use. This one does
 * what the compiler's does when no such DLL is found: it registers the tables with the libgcc
 * linked in, and takes them back when the binary is unloaded.
 *
 * crtend.o, still the compiler's, ends the table and calls __gcc_register_frame from the
 * binary's constructors. */
#include <stdlib.h>

/* From the statically linked libgcc; weak, as in the compiler's start file, so a binary that
 * never unwinds needs none of it. */
extern void __register_frame_info(const void* begin, void* object) __attribute__((weak));
extern void* __deregister_frame_info(const void* begin) __attribute__((weak));

/* The start of the binary's unwind tables: this object is linked right after the C runtime's
 * start object, before every other object. */
static const char eh_frame_begin[] __attribute__((used, section(".eh_frame"), aligned(4))) = {};

/* libgcc's record of the registered tables; larger than it needs on every version. */
static void* frame_object[16];

void __gcc_deregister_frame(void);
void __gcc_register_frame(void);

void __gcc_deregister_frame(void) {
  if (__deregister_frame_info != NULL) __deregister_frame_info(eh_frame_begin);
}

void __gcc_register_frame(void) {
  if (__register_frame_info != NULL) __register_frame_info(eh_frame_begin, frame_object);
  atexit(__gcc_deregister_frame);
}
