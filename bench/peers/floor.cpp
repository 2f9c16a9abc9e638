// floor: the least the console part of a Tolvane cycle needs, as a plain loop: prompt, read one
// line, echo it with its byte length, flush.
#include <iostream>
#include <string>

int main() {
  std::string line;
  for (;;) {
    std::cout << "Please input data: ";
    if (!std::getline(std::cin, line)) return 0;
    std::cout << "Output string data:(" << line.size() << "): " << line << std::endl;
  }
}
