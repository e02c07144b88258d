#pragma once
#include <gio/gio.h>

#include <map>
#include <memory>

#include "core/platform.h"
#include "platform/linux/package_kit.h"

namespace velarto::linux_backend {

// Children started through GSubprocess, their output read asynchronously on
// the main loop and delivered in pieces (as a rule one line each).
class GioProcessService final : public ProcessService {
 public:
  GioProcessService();
  ~GioProcessService() override;
  Result<void> spawn(int handle, const capability::StartPlan& plan, const std::optional<std::string>& cwd,
                     const EnvMap& extra_env, ChildEvents events) override;
  Result<void> write(int handle, const std::string& data) override;
  Result<void> kill(int handle) override;
  void run(const capability::StartPlan& plan, const std::optional<std::string>& cwd, const EnvMap& extra_env,
           std::function<void(Result<Json>)> done) override;

  struct Child;
  // Drops a child once its close has been delivered.
  void forget(int handle);

 private:
  std::map<int, std::shared_ptr<Child>> children_;
  // The "packagekit" id: PackageKit's client in this process, not a program.
  std::map<int, std::shared_ptr<PackageKitInstall>> installs_;
};

}  // namespace velarto::linux_backend
