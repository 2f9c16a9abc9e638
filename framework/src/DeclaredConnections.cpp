#include "DeclaredConnections.h"

#include <algorithm>
#include <iterator>

#include "ConnectionDeclaration.h"
#include "rtc/DataInPort.h"
#include "rtc/DataOutPort.h"
#include "rtc/RemoteOutputs.h"

namespace RTC {

void DeclaredConnections::connectAll(const Properties& config,
                                     const std::vector<RTObject_impl*>& components,
                                     RemoteOutputs* remote) {
  std::vector<Made> made;
  std::vector<RTObject_impl*> remoteOwners;
  try {
    for (const ConnectionDeclaration& declaration : ConnectionDeclaration::readAll(config)) {
      if (remote != nullptr && remote->reaches(declaration.output())) {
        RTObject_impl* owner = nullptr;
        DataInPort& input = declaration.resolveInput(components, owner);
        try {
          remote->connect(declaration.name(), declaration.output(), declaration.subscription(),
                          *owner, input);
        } catch (const std::invalid_argument& refused) {
          throw declaration.failure(refused.what());
        }
        remoteOwners.push_back(owner);
        continue;
      }
      const ConnectionDeclaration::Ends ends = declaration.resolve(components);
      OutPortBase& output = ends.output->outPort();
      made.push_back(Made{ends.outputOwner, &output, ends.inputOwner,
                          output.connect(ends.input->inPort())});
    }
  } catch (...) {
    end(made);
    for (RTObject_impl* owner : remoteOwners) remote->disconnect(*owner);
    throw;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_made.insert(m_made.end(), made.begin(), made.end());
}

void DeclaredConnections::disconnect(const RTObject_impl& component, RemoteOutputs* remote) {
  if (remote != nullptr) remote->disconnect(component);
  std::vector<Made> ending;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto involves = [&](const Made& made) {
      return made.outputOwner == &component || made.inputOwner == &component;
    };
    std::copy_if(m_made.begin(), m_made.end(), std::back_inserter(ending), involves);
    m_made.erase(std::remove_if(m_made.begin(), m_made.end(), involves), m_made.end());
  }
  end(ending);
}

void DeclaredConnections::end(const std::vector<Made>& connections) {
  for (const Made& made : connections) made.output->disconnect(made.id);
}

}  // namespace RTC
