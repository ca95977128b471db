// SPDX-License-Identifier: ISC
// Compiled with utter's own options for the machine it is built for, and
// fails where they, or the compiler's defaults, would let utter use what the
// oldest processor of that machine's release lacks: baseline.h, written at
// configure time, holds an #error for each macro that the machine's row in
// cmake/targets.cmake says a compiler defines only for a later processor.
// Under qemu the tests catch only what utter runs; this catches what the
// compiler may emit.
#include "baseline.h"
