#ifndef TESTS_SUPPORT_AWKWARD_LINES_H
#define TESTS_SUPPORT_AWKWARD_LINES_H

#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

// The line that ends awkwardLines(), so that a test knows when all of them have arrived.
inline const std::string kLastAwkwardLine = "last";

// bytes bytes of letters in a repeating run, so that a byte lost, added or moved shows.
inline std::string letterRun(std::size_t bytes) {
  std::string run(bytes, 'a');
  for (std::size_t i = 0; i < bytes; ++i) run[i] = static_cast<char>('a' + i % 26);
  return run;
}

// The console lines that a connection must pass byte-exact, in order and once: a plain one,
// TAB, CR, every byte from 0x80 to 0xFF, the empty line, a 1 MiB line and, when longLineBytes
// is not 0, one of that many bytes; kLastAwkwardLine ends them.
inline std::vector<std::string> awkwardLines(std::size_t longLineBytes = 0) {
  std::string high;
  for (int byte = 0x80; byte <= 0xff; ++byte) high.push_back(static_cast<char>(byte));
  std::vector<std::string> lines = {"plain", "tab\there", "cr\rinside", high + " high", "",
                                    letterRun(std::size_t{1} << 20)};
  if (longLineBytes != 0) lines.push_back(letterRun(longLineBytes));
  lines.push_back(kLastAwkwardLine);
  return lines;
}

}  // namespace testsupport

#endif
