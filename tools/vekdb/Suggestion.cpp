/*
 * Finds the words a mistyped one was probably meant to be and phrases them as a hint. Choices that
 * the word begins are preferred; only when there are none are choices compared by edit distance,
 * and the closest within a small limit are returned, ties in the order of `choices`.
 */
#include "Suggestion.h"

#include <algorithm>
#include <cstddef>

namespace vekdb_tool {

namespace {

// Optimal string alignment distance: insertions, deletions, substitutions and swaps of two
// neighbouring letters each count one.
std::size_t slips(const std::string& a, const std::string& b) {
  const std::size_t rows = a.size() + 1;
  const std::size_t columns = b.size() + 1;
  // at(i, j) is the distance between the first i bytes of `a` and the first j of `b`, so row and
  // column 0 are plain deletions and insertions.
  std::vector<std::size_t> d(rows * columns, 0);
  auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return d[i * columns + j]; };
  for (std::size_t i = 0; i < rows; ++i) at(i, 0) = i;
  for (std::size_t j = 0; j < columns; ++j) at(0, j) = j;
  for (std::size_t i = 1; i < rows; ++i) {
    for (std::size_t j = 1; j < columns; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
      // For "lsit" and "list", i = j = 3 finds "si" against "is" and takes at(1, 1) + 1 = 1, where
      // two substitutions would cost 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
      }
    }
  }
  return at(rows - 1, columns - 1);
}

}  // namespace

std::vector<std::string> nearestWords(const std::string& word,
                                      const std::vector<std::string>& choices) {
  std::vector<std::string> found;
  if (word.empty()) return found;
  for (const std::string& choice : choices) {
    if (choice.size() > word.size() && choice.compare(0, word.size(), word) == 0) {
      found.push_back(choice);
    }
  }
  if (!found.empty()) return found;
  // Short words are one slip away from too many others to say more.
  const std::size_t allowed = word.size() <= 4 ? 1 : 2;
  // One above the limit, so the first choice within it becomes the best; later a closer one drops
  // those found so far.
  std::size_t best = allowed + 1;
  for (const std::string& choice : choices) {
    const std::size_t distance = slips(word, choice);
    if (distance > allowed || distance > best) continue;
    if (distance < best) found.clear();
    best = distance;
    found.push_back(choice);
  }
  return found;
}

std::string didYouMean(const std::vector<std::string>& words) {
  if (words.empty()) return "";
  std::string text = " (did you mean ";
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Three words read "a, b or c", two "a or b".
    if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
    text += words[i];
  }
  return text + "?)";
}

}  // namespace vekdb_tool
