// SPDX-License-Identifier: ISC
#ifndef UTTER_TESTS_STDOUT_FAILS_H
#define UTTER_TESTS_STDOUT_FAILS_H

// stdout_fails's status when it cannot make the call fail here, and so runs
// nothing: a test skips rather than fails on it.
constexpr int kCannotFail = 77;

#endif
