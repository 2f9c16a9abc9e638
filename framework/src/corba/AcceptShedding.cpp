// omniORB takes incoming connections in a loop that polls its listening socket and calls
// accept(). Out of descriptors, accept() fails with EMFILE while the connection stays
// pending, so the socket stays readable and the loop spins on a full core. This accept(),
// which the dynamic linker binds omniORB's calls to ahead of the C library's, keeps one
// descriptor in reserve: on EMFILE or ENFILE it frees it, takes the pending connection and
// closes it at once, so that the peer is refused and nothing stays pending. Says so once.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "rtc/Log.h"

namespace {

using AcceptFunction = int (*)(int, sockaddr*, socklen_t*);

AcceptFunction realAccept() {
  static const auto function = reinterpret_cast<AcceptFunction>(dlsym(RTLD_NEXT, "accept"));
  return function;
}

std::mutex g_sheddingMutex;
int g_reserve = -1;  // opened by the first accept, while descriptors are still free
bool g_said = false;

void keepReserve() {
  std::lock_guard<std::mutex> lock(g_sheddingMutex);
  if (g_reserve < 0) g_reserve = open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void shed(int listening) {
  std::lock_guard<std::mutex> lock(g_sheddingMutex);
  if (g_reserve >= 0) close(g_reserve);
  const int pending = realAccept()(listening, nullptr, nullptr);
  if (pending >= 0) close(pending);
  g_reserve = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (!g_said) {
    RTC::logError("out of file descriptors: incoming connections are refused until some close "
                  "(raise the limit with ulimit -n)");
  }
  g_said = true;
}

}  // namespace

extern "C" int accept(int listening, sockaddr* address, socklen_t* length) {
  keepReserve();
  const int accepted = realAccept()(listening, address, length);
  if (accepted < 0 && (errno == EMFILE || errno == ENFILE)) {
    const int error = errno;
    shed(listening);
    errno = error;
  }
  return accepted;
}
