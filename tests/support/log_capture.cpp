#include "support/log_capture.hpp"

#include <fstream>

#include "base/log_file.hpp"

namespace durnavel::test {

LogCapture::LogCapture() { log::install_file(dir_.path() / "test.log"); }

std::vector<std::string> LogCapture::lines() const {
  std::vector<std::string> out;
  std::ifstream in(dir_.path() / "test.log");
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> LogCapture::lines_with(const std::string& text) const {
  std::vector<std::string> out;
  for (auto& line : lines()) {
    if (line.find(text) != std::string::npos) out.push_back(line);
  }
  return out;
}

}  // namespace durnavel::test
