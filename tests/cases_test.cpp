// SPDX-License-Identifier: ISC
// utter run as a process: exact argument vectors against the exact bytes it
// must write.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "run.h"

namespace {

struct Case {
  std::vector<std::string> words;
  std::string out;
  const char *posixly_correct = nullptr; // its value, or null for unset
};

// Shows a case as a readable command line, which also names its test.
std::ostream &operator<<(std::ostream &out, const Case &c) {
  if (c.posixly_correct)
    out << "POSIXLY_CORRECT=" << c.posixly_correct << " ";
  return out << "utter" << Shown(c.words);
}

class Cases : public testing::TestWithParam<Case> {};

TEST_P(Cases, WritesExactBytes) {
  const Case &c = GetParam();
  Outcome run = RunUtter(c.words, {Stdout::kPipe, false, false, c.posixly_correct});
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

// A word whose bytes show which printer wrote it: kWord as it is, or escaped.
const std::string kWord = "a\\tb";
const std::string kEscaped = "a\t b";

// The bytes from first to 0xFF.
std::string Bytes(int first) {
  std::string bytes(256 - first, '\0');
  std::iota(bytes.begin(), bytes.end(), static_cast<char>(first));
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    OptionLetters, Cases,
    testing::Values(Case{{}, "\n"}, Case{{"-n"}, ""}, Case{{"-e"}, "\n"}, Case{{"-E"}, "\n"},
                    Case{{"-x"}, "-x\n"}, Case{{"-x", "-y", "hi"}, "-x -y hi\n"},
                    Case{{"-n", "-x", "hi"}, "hi"}, Case{{"-E", kWord}, kWord + "\n"},
                    Case{{"-e", kWord}, kEscaped + "\n"}, Case{{"-n", kWord}, kWord},
                    Case{{"-e", "-E", kWord}, kWord + "\n"},
                    Case{{"-E", "-e", kWord}, kEscaped + "\n"}, Case{{"-e", "-n", kWord}, kEscaped},
                    Case{{"-n", "-e", kWord}, kEscaped}, Case{{"-en", kWord}, kEscaped},
                    Case{{"-ne", kWord}, kEscaped}, Case{{"-E", "-n", kWord}, kWord},
                    Case{{"-n", "-E", kWord}, kWord}, Case{{"-En", kWord}, kWord},
                    Case{{"-nE", kWord}, kWord}, Case{{"-nex", kWord}, kEscaped},
                    Case{{"--nex", kWord}, kEscaped},
                    Case{{"-e", "-e", "-n", "-n", kWord}, kEscaped}));

// Later as the manual's DESCRIPTION measures it, a tie going to plain output.
INSTANTIATE_TEST_SUITE_P(EscapesByPosition, Cases,
                         testing::Values(Case{{"-eE", kWord}, kWord + "\n"},
                                         Case{{"-Ee", kWord}, kEscaped + "\n"},
                                         Case{{"-Een", kWord}, kWord}, Case{{"-eEn", kWord}, kWord},
                                         Case{{"-E", "-ex", kWord}, kWord + "\n"},
                                         Case{{"-e", "-Ex", kWord}, kWord + "\n"},
                                         Case{{"-e", "-E", "-ne", kWord}, kEscaped},
                                         Case{{"-Ee", "-E", kWord}, kWord + "\n"}));

INSTANTIATE_TEST_SUITE_P(EndOfOptions, Cases,
                         testing::Values(Case{{"-"}, "-\n"}, Case{{"-n", "-", "x"}, "- x"},
                                         Case{{"--"}, "--\n"}, Case{{"--", "-n"}, "-- -n\n"},
                                         Case{{"-n", "--", "-e"}, "-e"},
                                         Case{{"-e", "--", "-n", kWord}, "-n " + kEscaped + "\n"},
                                         Case{{"-n", "--"}, ""}, Case{{"-n", "--", "--"}, "--"}));

// POSIXLY_CORRECT counts as set at any value, as the manual's ENVIRONMENT has it.
INSTANTIATE_TEST_SUITE_P(
    WordsBeforeOptions, Cases,
    testing::Values(Case{{"hi", "-n"}, "hi"}, Case{{"hi", "-n"}, "hi -n\n", "1"},
                    Case{{"hi", "-n"}, "hi -n\n", ""}, Case{{"hi", "-x"}, "-x hi\n"},
                    Case{{"hi", "-x"}, "hi -x\n", "1"}, Case{{"hi", "--", "-n"}, "-- hi -n\n"},
                    Case{{"a", "-n", "b", "-e", kWord}, "a b " + kEscaped},
                    Case{{"a", "-x", "-n", "b"}, "a b"}, Case{{"a", "-n", "--", "-e"}, "a -e"},
                    Case{{"", "-n"}, ""}, Case{{"", "-n"}, " -n\n", "1"},
                    Case{{"-n", "hi", "-e", kWord}, "hi -e " + kWord, "1"},
                    Case{{"-n", "--", "-e"}, "-e", "1"}, Case{{"--", "-n"}, "-- -n\n", "1"},
                    Case{{"-x", "hi", "-n"}, "-x hi -n\n", "1"}));

INSTANTIATE_TEST_SUITE_P(
    PlainWords, Cases,
    testing::Values(Case{{"hi"}, "hi\n"}, Case{{"a", "", "b"}, "a  b\n"}, Case{{"a", ""}, "a \n"},
                    Case{{"", ""}, " \n"}, Case{{"-n", ""}, ""},
                    Case{{"%d", "%s%n", "\\n", "\\"}, "%d %s%n \\n \\\n"},
                    Case{{"a\tb", "\n"}, "a\tb \n\n"}, Case{{Bytes(1)}, Bytes(1) + "\n"},
                    Case{{Bytes(0x80)}, Bytes(0x80) + "\n"},
                    Case{{"-E", Bytes(0x80), "\\x41"}, Bytes(0x80) + " \\x41\n"}));

INSTANTIATE_TEST_SUITE_P(
    EscapedWords, Cases,
    testing::Values(Case{{"-e", "\\\\\\n"}, "\\\n\n"}, Case{{"-e", "a\\", "nb"}, "a nb\n"},
                    Case{{"-e", "\\"}, "\n"}, Case{{"-e", "\\", "\\"}, " \n"},
                    Case{{"-e", "", "x", ""}, " x \n"}, Case{{"-e", "%d%s", "%n"}, "%d%s %n\n"},
                    Case{{"-e", Bytes(1).substr(0, '\\' - 1), Bytes('\\' + 1)},
                         Bytes(1).substr(0, '\\' - 1) + " " + Bytes('\\' + 1) + "\n"},
                    Case{{"-e", "hi", "a\tb"}, "hi a\tb\n"}));

// escapes.tsv's pairs, as tests/CMakeLists.txt reads them.
const std::map<unsigned char, std::string> kEscapes = {ESCAPES};

// Every byte after a backslash, amid a word and at its end. A zero byte
// ends an argument: its case is a backslash that ends a word.
std::vector<Case> EveryByteAfterABackslash() {
  std::vector<Case> cases = {{{"-ne", "<\\"}, "<"}};
  for (int byte = 1; byte < 256; byte++) {
    const std::string pair = {'\\', static_cast<char>(byte)};
    const std::string writes = kEscapes.count(byte) ? kEscapes.at(byte) : "";
    cases.push_back({{"-ne", "<" + pair + ">", "<" + pair}, "<" + writes + "> <" + writes});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryByteAfterABackslash, Cases,
                         testing::ValuesIn(EveryByteAfterABackslash()));

// Runs of n bytes put each separator, each two-byte \t and each word's end on
// either side of each 64 KiB piece's last byte; no word is over 131071 bytes.
std::vector<Case> AcrossPieces() {
  std::vector<Case> cases;
  for (size_t n : {65533, 65534, 65535, 65536, 131068}) {
    std::string run(n, 'x');
    cases.push_back({{run, "y", run}, run + " y " + run + "\n"});
    cases.push_back({{"-n", run, "", run}, run + "  " + run});
    cases.push_back({{"-e", run + "\\t", "y\\"}, run + "\t  y\n"});
    cases.push_back(
        {{"-e", run.substr(1) + "\\t\\t", run}, run.substr(1) + "\t \t  " + run + "\n"});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(LongWords, Cases, testing::ValuesIn(AcrossPieces()));

// Linux now gives a program started with no arguments at all an empty name,
// and older kernels give it a count of 0; either way only the newline is due.
TEST(EmptyVector, WritesANewline) {
  Outcome run = RunUtter({}, {Stdout::kPipe, false, false, nullptr, true});
  EXPECT_EQ(run.out, "\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

} // namespace
