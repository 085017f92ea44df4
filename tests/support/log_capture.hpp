#pragma once
// Sends the process log to a fresh file for the test and reads its lines back.
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace durnavel::test {

class LogCapture {
 public:
  LogCapture();
  // Every line written since the capture began, without its line feed.
  std::vector<std::string> lines() const;
  // The lines that contain `text`.
  std::vector<std::string> lines_with(const std::string& text) const;

 private:
  TempDir dir_;
};

}  // namespace durnavel::test
