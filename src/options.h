// SPDX-License-Identifier: ISC
#ifndef UTTER_OPTIONS_H
#define UTTER_OPTIONS_H

#include <string.h>

// The option scanner: the results, indices and argument order of GNU getopt
// for option letters that take no value, on whatever C library utter is
// built. By default it passes over words and finally moves the options ahead
// of them; with in_order set (POSIXLY_CORRECT) it stops at the first word.
struct OptionScan {
  int index = 1;               // the next argument, as optind
  bool in_order = false;       // stop at the first word
  const char *group = nullptr; // the letters still to scan in the current argument
  int first_word = 0;          // the first word passed over
  int words = 0;               // how many words were passed over
};

inline bool IsOption(const char *arg) {
  return arg[0] == '-' && arg[1] != '\0';
}

inline void Reverse(char **first, char **last) {
  while (first != last && first != --last) {
    char *swap = *first;
    *first++ = *last;
    *last = swap;
  }
}

// Moves the options in [first, last) ahead of the words, each keeping its
// order, and returns where the words begin. Halving keeps it O(n log n) in
// place, where moving each option past the words before it would be O(n^2).
inline char **MoveOptionsAhead(char **first, char **last) {
  if (last - first < 2)
    return first < last && IsOption(*first) ? last : first;
  char **middle = first + (last - first) / 2;
  char **options_end = MoveOptionsAhead(first, middle);
  char **words_end = MoveOptionsAhead(middle, last);
  Reverse(options_end, middle);
  Reverse(middle, words_end);
  Reverse(options_end, words_end);
  return options_end + (words_end - middle);
}

// Ends the scan of the arguments before end: the options passed over among
// the words are moved ahead of them, each keeping its order, and index is
// left at the first word.
inline void EndScan(OptionScan *scan, int end, char **args) {
  if (scan->words > 0) {
    if (end - scan->first_word > scan->words)
      MoveOptionsAhead(args + scan->first_word, args + end);
    scan->index = end - scan->words;
  }
}

// Returns the next option letter if it is one of letters, '?' if it is not,
// and -1 at the end of the options. After a letter, index is that of its
// argument while letters follow it there, and of the next argument after the
// last. An argument "--" ends the options and is consumed.
inline int ScanOption(OptionScan *scan, int count, char **args, const char *letters) {
  if (scan->group == nullptr || *scan->group == '\0') {
    for (;; scan->index++) {
      if (scan->index >= count) {
        EndScan(scan, count, args);
        return -1;
      }
      const char *arg = args[scan->index];
      if (IsOption(arg)) {
        if (strcmp(arg, "--") != 0)
          break;
        scan->index++;
        EndScan(scan, scan->index, args);
        return -1;
      }
      if (scan->in_order)
        return -1;
      if (scan->words++ == 0)
        scan->first_word = scan->index;
    }
    scan->group = args[scan->index] + 1;
  }
  const char letter = *scan->group++;
  if (*scan->group == '\0')
    scan->index++;
  return strchr(letters, letter) != nullptr ? letter : '?';
}

#endif
