// SPDX-License-Identifier: ISC
// utter run on random argument vectors, checked against what must hold
// whatever the words are. The seed is printed with any failure; set
// UTTER_SEED to run the same vectors again.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "run.h"

namespace {

const std::vector<std::string> kOptionLike = {"-n",  "-e",  "-E",   "-x", "-neE", "-Een", "-ex",
                                              "--n", "-eE", "-nex", "--", "-",    "-\\"};

// A third of the words are option-like; the rest, often empty, are rich in
// backslashes, escape letters, spaces and bytes from 0x80 to 0xFF.
std::string RandomWord(std::mt19937 &random) {
  if (random() % 3 == 0)
    return kOptionLike[random() % kOptionLike.size()];
  std::string word(random() % 13, '\0');
  for (char &byte : word) {
    const unsigned kind = random() % 4;
    byte = kind == 0   ? '\\'
           : kind == 1 ? "abntv ce0"[random() % 9]
                       : static_cast<char>(1 + random() % 255);
  }
  return word;
}

std::vector<std::string> RandomWords(std::mt19937 &random) {
  std::vector<std::string> words(random() % 9);
  for (std::string &word : words)
    word = RandomWord(random);
  return words;
}

// Runs utter on first and the words after it, and checks what every run
// must give: status 0 and nothing on standard error.
std::string Output(const char *first, std::vector<std::string> words, const char *posixly_correct) {
  words.insert(words.begin(), first);
  Outcome run = RunUtter(words, {Stdout::kPipe, false, false, posixly_correct});
  EXPECT_EQ(run.status, 0) << Shown(words);
  EXPECT_EQ(run.err, "") << Shown(words);
  return run.out;
}

TEST(Properties, HoldOnRandomWords) {
  const char *fixed = getenv("UTTER_SEED");
  unsigned seed = fixed ? std::stoul(fixed) : std::random_device{}();
  SCOPED_TRACE("UTTER_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  for (int round = 0; round < 600 && !HasFailure(); round++) {
    const char *posixly_correct = std::vector<const char *>{nullptr, "1", ""}[random() % 3];
    std::vector<std::string> plain = RandomWords(random);
    for (std::string &word : plain)
      if (word.find('\\') != std::string::npos)
        word = "plain";
    EXPECT_EQ(Output("-e", plain, posixly_correct), Output("-E", plain, posixly_correct))
        << "no backslash, -e against -E:" << Shown(plain);

    // With a recognised letter ahead of them, an -n in front changes only
    // the newline, provided no other -n can be among the words.
    const char *letter = random() % 2 ? "-e" : "-E";
    std::vector<std::string> rest = RandomWords(random);
    for (std::string &word : rest)
      if (word[0] == '-' && word.find('n') != std::string::npos)
        word = "-x";
    std::string line = Output(letter, rest, posixly_correct);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\n') << letter << Shown(rest);
    line.pop_back();
    rest.insert(rest.begin(), letter);
    EXPECT_EQ(Output("-n", rest, posixly_correct), line) << "-n in front:" << Shown(rest);
  }
}

} // namespace
