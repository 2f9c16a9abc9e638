#include "DeclaredConnections.h"

#include <algorithm>
#include <iterator>

#include "ConnectionDeclaration.h"
#include "rtc/DataInPort.h"
#include "rtc/DataOutPort.h"

namespace RTC {

void DeclaredConnections::connectAll(const Properties& config,
                                     const std::vector<RTObject_impl*>& components) {
  std::vector<Made> made;
  try {
    for (const ConnectionDeclaration& declaration : ConnectionDeclaration::readAll(config)) {
      const ConnectionDeclaration::Ends ends = declaration.resolve(components);
      OutPortBase& output = ends.output->outPort();
      made.push_back(Made{ends.outputOwner, &output, ends.inputOwner,
                          output.connect(ends.input->inPort())});
    }
  } catch (...) {
    end(made);
    throw;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_made.insert(m_made.end(), made.begin(), made.end());
}

void DeclaredConnections::disconnect(const RTObject_impl& component) {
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
