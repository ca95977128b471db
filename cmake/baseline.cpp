// SPDX-License-Identifier: ISC
// Compiled with utter's own options, and fails, by the #errors of the later
// field of the machine's row, where they or the compiler's defaults would let
// utter use what the oldest processor of its release lacks. Under qemu the
// tests catch only what utter runs; this catches what the compiler may emit.
#include "baseline.h"
