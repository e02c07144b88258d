#pragma once
// The process service on Windows: children started by bare name with three
// pipes and no console window, their output read on threads of their own and
// delivered on the main thread in pieces (as a rule one line each).
#include <map>
#include <memory>

#include "core/platform.h"

namespace velarto::windows {

class Win32ProcessService final : public ProcessService {
 public:
  explicit Win32ProcessService(Runtime& runtime);
  ~Win32ProcessService() override;

  Result<void> spawn(int handle, const capability::StartPlan& plan, const std::optional<std::string>& cwd,
                     const EnvMap& extra_env, ChildEvents events) override;
  Result<void> write(int handle, const std::string& data) override;
  // Ends the child and everything it started (a launcher's program too).
  Result<void> kill(int handle) override;
  void run(const capability::StartPlan& plan, const std::optional<std::string>& cwd, const EnvMap& extra_env,
           std::function<void(Result<Json>)> done) override;

  struct Child;

 private:
  Runtime& runtime_;
  std::shared_ptr<bool> alive_;
  std::map<int, std::shared_ptr<Child>> children_;  // main thread only
};

}  // namespace velarto::windows
