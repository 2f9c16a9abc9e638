/*
 * Forwards the session's calls to the port's receiver and keeps the first outcome among them for a
 * thread waiting in await().
 */
#include "FirstOutcome.h"

namespace RTC {

void FirstOutcome::linkChanged(Link link) {
  m_receiver.linkChanged(link);
  if (link == Link::CONNECTED) note(Kind::MADE, "");
}

void FirstOutcome::say(const std::string& line) {
  m_receiver.say(line);
  note(Kind::WAITING, line);
}

void FirstOutcome::refuse(const std::string& line) {
  m_receiver.say(line);
  // The outcome needs about() here because say() puts the label only on the line it logs.
  note(Kind::REFUSED, m_receiver.about(line));
}

void FirstOutcome::end() { note(Kind::ENDED, ""); }

// Only the first outcome counts: what follows it is the session's own business.
void FirstOutcome::note(Kind kind, const std::string& line) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_outcome.kind != Kind::PENDING) return;
    m_outcome = Outcome{kind, line};
  }
  m_noted.notify_all();
}

FirstOutcome::Outcome FirstOutcome::await(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The predicate is tested before waiting, so an outcome noted earlier is returned at once.
  m_noted.wait_for(lock, timeout, [this] { return m_outcome.kind != Kind::PENDING; });
  return m_outcome;
}

}  // namespace RTC
