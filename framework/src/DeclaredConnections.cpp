/*
 * Makes connections between component ports, in process or through a remote transport, and ends
 * them by name or by component. make() picks the route and returns a Made record whose null output
 * marks a remote connection; end() reads that mark to undo it by the same route. The list of
 * records is shared under m_mutex.
 */
#include "DeclaredConnections.h"

#include <algorithm>
#include <iterator>

#include "ConnectionDeclaration.h"
#include "rtc/DataInPort.h"
#include "rtc/DataOutPort.h"
#include "rtc/RemoteOutputs.h"

namespace RTC {

DeclaredConnections::Made DeclaredConnections::make(const ConnectionDeclaration& declaration,
                                                    const std::vector<RTObject_impl*>& components,
                                                    RemoteOutputs* remote) {
  // The transport is asked first, so an output it reaches is not looked for among the components.
  if (remote != nullptr && remote->reaches(declaration.output())) {
    RTObject_impl* owner = nullptr;
    DataInPort& input = declaration.resolveInput(components, owner);
    try {
      remote->connect(declaration.name(), declaration.output(), declaration.subscription(),
                      *owner, input);
    } catch (const std::invalid_argument& refused) {
      throw declaration.failure(refused.what());
    }
    return Made{declaration.name(), nullptr, nullptr, owner, 0};
  }
  const ConnectionDeclaration::Ends ends = declaration.resolve(components);
  OutPortBase& output = ends.output->outPort();
  return Made{declaration.name(), ends.outputOwner, &output, ends.inputOwner,
              output.connect(ends.input->inPort())};
}

void DeclaredConnections::connectAll(const Properties& config,
                                     const std::vector<RTObject_impl*>& components,
                                     RemoteOutputs* remote) {
  std::vector<Made> made;
  try {
    for (const ConnectionDeclaration& declaration : ConnectionDeclaration::readAll(config)) {
      made.push_back(make(declaration, components, remote));
    }
  } catch (...) {
    // None of these is in m_made yet, so this local list is the only record by which to undo them.
    end(made, remote);
    throw;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_made.insert(m_made.end(), made.begin(), made.end());
}

std::string DeclaredConnections::connect(const ConnectionDeclaration& declaration,
                                         const std::vector<RTObject_impl*>& components,
                                         RemoteOutputs* remote) {
  Made made;
  {
    // One lock spans the name check, the making and the recording, so two calls at once cannot
    // both make the same name.
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool taken = std::any_of(m_made.begin(), m_made.end(), [&](const Made& each) {
      return each.name == declaration.name();
    });
    if (taken) throw declaration.failure("a connection of that name is made already");
    made = make(declaration, components, remote);
    made.serial = ++m_lastSerial;
    m_made.push_back(made);
  }
  if (made.output != nullptr) return "";
  // Out of the lock: the other connections are made and ended meanwhile.
  try {
    return remote->settle(declaration.name());
  } catch (const ConnectionNotMade&) {
    // Matched by serial, not name: during the wait the connection may have been ended and another
    // of that name made, which must stay. Serials here start at 1, as 0 marks those from
    // connectAll().
    endWhere([&](const Made& each) { return each.serial == made.serial; }, remote);
    throw;
  }
}

template <class Predicate>
bool DeclaredConnections::endWhere(Predicate ends, RemoteOutputs* remote) {
  std::vector<Made> ending;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::copy_if(m_made.begin(), m_made.end(), std::back_inserter(ending), ends);
    // The matches are copied out first, because remove_if leaves unspecified values in the tail it
    // hands to erase.
    m_made.erase(std::remove_if(m_made.begin(), m_made.end(), ends), m_made.end());
  }
  // Ending can wait for a write under way, so it happens after the mutex is released.
  end(ending, remote);
  return !ending.empty();
}

bool DeclaredConnections::disconnect(const std::string& name, RemoteOutputs* remote) {
  return endWhere([&](const Made& made) { return made.name == name; }, remote);
}

void DeclaredConnections::disconnect(const RTObject_impl& component, RemoteOutputs* remote) {
  endWhere(
      [&](const Made& made) {
        // A remote connection has a null outputOwner and so matches through its input's owner
        // alone.
        return made.outputOwner == &component || made.inputOwner == &component;
      },
      remote);
}

void DeclaredConnections::end(const std::vector<Made>& connections, RemoteOutputs* remote) {
  for (const Made& made : connections) {
    if (made.output != nullptr) {
      made.output->disconnect(made.id);
    } else if (remote != nullptr) {
      remote->disconnect(made.name);
    }
  }
}

}  // namespace RTC
