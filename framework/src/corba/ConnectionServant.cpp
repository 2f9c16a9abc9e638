#include "ConnectionServant.h"

#include "OutPortServant.h"
#include "PullConnector.h"

namespace RTC {

ConnectionServant::ConnectionServant(OutPortServant& owner, ConnectionId id,
                                     std::shared_ptr<PullConnector> pull)
    : m_owner(&owner), m_id(id), m_pull(std::move(pull)) {
  owner._add_ref();
}

ConnectionServant::~ConnectionServant() = default;

CORBA::Boolean ConnectionServant::alive() { return m_owner->isConnected(m_id); }

void ConnectionServant::disconnect() { m_owner->disconnect(m_id); }

RTCRemote::TimedStringSeq* ConnectionServant::pull(CORBA::ULongLong& missed) {
  if (!m_pull) throw CORBA::BAD_OPERATION();
  if (!m_owner->isConnected(m_id)) throw CORBA::OBJECT_NOT_EXIST();
  std::uint64_t count = 0;
  RTCRemote::TimedStringSeq* samples = m_pull->pull(count);
  missed = count;
  return samples;
}

}  // namespace RTC
