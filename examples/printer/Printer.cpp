#include "Printer.h"

#include <cerrno>
#include <cstring>

#include <rtc/DataInPort.h>
#include <rtc/Log.h>

namespace {

const char* const kPortName = "InString";
// A queue connection from another manager hands over up to 4096 samples in one call (as many
// as its writer may be ahead): room for two such batches between cycles.
constexpr std::size_t kBufferLength = 8192;

bool isStandardOutput(const std::string& fileName) { return fileName.empty() || fileName == "-"; }

}  // namespace

Printer::Printer(RTC::Manager* manager)
    : RTC::DataFlowComponentBase(manager), m_text(), m_textIn(kPortName, m_text, kBufferLength) {
  // The port's settings are the node "port.dataport.InString.tcp_any" of the component's
  // properties. The component keeps m_text and m_textIn; registerPort takes the DataInPort,
  // which refers to m_textIn, and deletes it with the component.
  const std::string key = std::string("port.dataport.") + kPortName + ".tcp_any";
  m_properties[key];
  registerPort(new RTC::DataInPort(kPortName, m_textIn, m_properties.getNode(key)));
}

Printer::~Printer() {
  // Still open only when the component is deleted without onFinalize.
  if (m_file != nullptr && m_file != stdout) std::fclose(m_file);
}

RTC::ReturnCode_t Printer::onInitialize() {
  m_fileName = m_properties.getProperty("file");
  m_file = isStandardOutput(m_fileName) ? stdout : std::fopen(m_fileName.c_str(), "w");
  return m_file == nullptr ? failed("open") : RTC::RTC_OK;
}

RTC::ReturnCode_t Printer::onExecute(RTC::UniqueId /*ec_id*/) { return writeArrived(); }

RTC::ReturnCode_t Printer::onFinalize() {
  const RTC::ReturnCode_t written = writeArrived();
  std::FILE* const file = m_file;
  m_file = nullptr;
  if (file == stdout) return written;
  const int closed = std::fclose(file);
  return closed != 0 ? failed("close") : written;
}

RTC::ReturnCode_t Printer::writeArrived() {
  while (m_textIn.isNew()) {
    m_textIn.read();
    if (std::fprintf(m_file, "%lu.%09lu\t%s\n", static_cast<unsigned long>(m_text.tm.sec),
                     static_cast<unsigned long>(m_text.tm.nsec),
                     static_cast<const char*>(m_text.data)) < 0) {
      return failed("write to");
    }
  }
  reportDropped();
  return std::fflush(m_file) != 0 ? failed("write to") : RTC::RTC_OK;
}

RTC::ReturnCode_t Printer::failed(const std::string& action) {
  const std::string shown = isStandardOutput(m_fileName) ? "standard output" : "'" + m_fileName + "'";
  RTC::logError(getInstanceName() + ": cannot " + action + " " + shown + ": " +
                std::strerror(errno));
  return RTC::RTC_ERROR;
}

void Printer::reportDropped() {
  const std::uint64_t dropped = m_textIn.overwritten();
  if (dropped == m_dropped) return;
  RTC::logError(getInstanceName() + ": " + std::to_string(dropped - m_dropped) +
                " samples were dropped: more than " + std::to_string(kBufferLength) +
                " came between two cycles");
  m_dropped = dropped;
}
