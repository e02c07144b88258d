#pragma once
// Installs system packages through PackageKit over D-Bus (the system bus, whose
// address DBUS_SYSTEM_BUS_ADDRESS may name), as the "packagekit" child of the
// process allow-list. Everything runs asynchronously on the main loop; the
// desktop's own authorisation prompt (polkit) asks for the user's password.
//
// It reports as a child does, one line per output piece (without its line end):
//   stdout "Resolving: nodejs npm"
//   stdout "Status: <PackageKit status name>"      each change (wait, setup, download, install, ...)
//   stdout "Percentage: <0..100>"                 each change (101, unknown, is skipped)
//   stdout "Already installed: <names>"           every name installed: close 0
//   stdout "Installing: <package ids>"            before InstallPackages
//   stdout "Finished: success"                    then close 0
//   stderr "Error: <PackageKit error name>: <details>"   from ErrorCode, then close 1
//   stderr "Error: <exit name>: "                 Finished failed without ErrorCode, close 1
//   stderr "Error: package-not-found: <names>"    a name resolved to nothing, close 1
//   stderr "Error: no-package-service: <message>" no bus, or no PackageKit on it, close 127
// After cancel() the close carries no code (as a killed child's).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform.h"

namespace velarto::linux_backend {

class PackageKitInstall {
 public:
  struct State;
  // Starts resolving `names` (checked by the capability). `events` are delivered
  // on the main thread, never before start() has returned; on_close comes last and
  // exactly once.
  static std::shared_ptr<PackageKitInstall> start(std::vector<std::string> names, ChildEvents events);
  ~PackageKitInstall();

  // The user stopped it: the running transaction is cancelled (Transaction.Cancel)
  // and the close follows once PackageKit has finished it.
  void cancel();
  // The owner is going away: no more events are delivered, the running transaction
  // is cancelled, and pending calls end without touching anything freed.
  void abandon();
  // Whether the close has been delivered.
  bool closed() const;

 private:
  explicit PackageKitInstall(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

namespace package_kit {
// PackageKit's enum names (pk-enum.c of 1.2.6); "unknown" outside the table.
std::string_view status_name(unsigned value);
std::string_view error_name(unsigned value);
std::string_view exit_name(unsigned value);
// Debian's version order (also right for the plain versions of other
// distributions): negative, zero or positive as a sorts before, with or after b.
int compare_versions(std::string_view a, std::string_view b);
}  // namespace package_kit

}  // namespace velarto::linux_backend
