/*
 * Turns a setting's text into a bool by lowering it and looking it up whole in two word lists;
 * text in neither, such as an empty one or " yes", is refused.
 */
#include "rtc/BooleanText.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace RTC {

namespace {

const char* const kTrueWords[] = {"yes", "true", "on", "1"};
const char* const kFalseWords[] = {"no", "false", "off", "0"};

template <std::size_t N>
bool isOneOf(const std::string& word, const char* const (&words)[N]) {
  return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

std::string lowerCase(std::string text) {
  // The cast keeps a char above 127 from reaching std::tolower as a negative value, which is
  // undefined behaviour.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

bool parseBoolean(const std::string& name, const std::string& text) {
  const std::string word = lowerCase(text);
  if (isOneOf(word, kTrueWords)) return true;
  if (isOneOf(word, kFalseWords)) return false;
  throw std::invalid_argument(name + " '" + text +
                              "' is not a yes or no: give YES or NO (also yes/no, true/false, "
                              "on/off, 1/0, in any case)");
}

}  // namespace RTC
