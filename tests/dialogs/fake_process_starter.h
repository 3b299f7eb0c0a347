// A process starter for tests of the log viewer's launchers: it starts nothing, records
// what it was asked to start and counts the ends; programs named in `missing` fail to
// start.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/log_viewer.h"

namespace tessel::test {

class FakeStarter final : public ProcessStarter {
 public:
  struct Started final : StartedProcess {
    explicit Started(int* ended) : ended_(ended) {}
    void Terminate() override { ++*ended_; }
    int* ended_;
  };
  std::unique_ptr<StartedProcess> Start(const std::string& program,
                                        const std::string& argument) override {
    starts.push_back({program, argument});
    for (const std::string& m : missing) {
      if (program == m) return nullptr;
    }
    return std::make_unique<Started>(&terminated);
  }
  std::vector<std::pair<std::string, std::string>> starts;  // program, argument
  std::vector<std::string> missing;
  int terminated = 0;
};

}  // namespace tessel::test
