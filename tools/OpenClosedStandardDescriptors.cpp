// Linked into each program (rtc-manager, rtc-reader, rtc-inspect): one started without
// standard input, output or error (`<&-`, `>&-`, `2>&-`) gets /dev/null there before anything
// else runs. Otherwise the
// first files the program opens take those numbers, and the console reads or writes them:
// omniORB's own pipe, opened by a static initializer of its library, would be read as the
// console's input and the manager would wait on it for ever. With /dev/null a closed input
// reads as end of input, and a closed output or error takes everything.
//
// Only an executable's .preinit_array runs before the static initializers of the libraries it
// loads, so the work is done there, with nothing but system calls.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void failToOpenDevNull(const char* program, int fd) {
  const std::string message = std::string(program) +
                              ": cannot open /dev/null in place of closed descriptor " +
                              std::to_string(fd) + ": " + std::strerror(errno) + "\n";
  ssize_t ignored = write(STDERR_FILENO, message.data(), message.size());
  (void)ignored;
  _exit(1);
}

void openClosedStandardDescriptors(int /*argc*/, char** argv, char** /*environment*/) {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is fd itself: those below it are open by now.
    if (open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) < 0) {
      failToOpenDevNull(argv[0], fd);
    }
  }
}

__attribute__((section(".preinit_array"), used)) void (*preinitOpenClosedStandardDescriptors)(
    int, char**, char**) = &openClosedStandardDescriptors;

}  // namespace
