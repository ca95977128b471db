// SPDX-License-Identifier: ISC
#ifndef UTTER_TESTS_CLOSE_FAILS_H
#define UTTER_TESTS_CLOSE_FAILS_H

// close_fails's status when it cannot make close(1) fail here, and so runs
// nothing: a test skips rather than fails on it.
constexpr int kCloseCannotFail = 77;

#endif
