/*
 * Uses the error_code overloads of the file system calls, so an unreadable link or a missing
 * folder gives an empty string instead of an exception.
 */
#include "InstalledModuleFolder.h"

#include <filesystem>
#include <system_error>

std::string installedModuleFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const std::filesystem::path folder =
      (program.parent_path() / RTC_MODULE_FOLDER_FROM_PROGRAM).lexically_normal();
  return std::filesystem::is_directory(folder, error) ? folder.string() : std::string();
}
