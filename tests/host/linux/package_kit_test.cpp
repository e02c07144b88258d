// The "packagekit" child: the in-host PackageKit client against the fake
// PackageKit 1.2.6 daemon (tests/e2e/fakes/packagekit) on a private system bus
// started here, reached through DBUS_SYSTEM_BUS_ADDRESS as on a desktop.
#include "platform/linux/package_kit.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

#include "../scratch_folder.h"
#include "environment_guard.h"

namespace velarto::linux_backend {
namespace {

namespace fs = std::filesystem;
using velarto::testing::EnvironmentGuard;
using velarto::testing::read_file;
using velarto::testing::ScratchFolder;
using velarto::testing::write_file;

// Folder of the fake daemon's script; VELARTO_SOURCE_DIR comes from the build, so the tests can
// run from any working directory.
const fs::path kFakes = fs::path(VELARTO_SOURCE_DIR) / "tests/e2e/fakes";
// Package ids in PackageKit's form of name, version, architecture and repository, split by
// semicolons. The tests compare them whole with the client's lines and the fake's log, so they
// must match the ids the fake hands out.
const std::string kNodeId = "nodejs;18.20.4+dfsg-1~deb12u3;amd64;debian-oldstable-security-main";
const std::string kNpmId = "npm;9.2.0~ds1-1;all;debian-oldstable-main";
const std::string kGhId = "gh;2.23.0+dfsg1-1;amd64;debian-oldstable-main";

// Runs GLib's default main context on this thread until `done` holds or `limit` passes. Both
// endings return alike, so a caller that depends on the condition has to check it again
// afterwards.
void iterate_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) {
    // FALSE keeps an iteration from blocking, so the deadline is still looked at when no source is
    // ready. The inner loop drains what is ready before `done` is asked again, and the short sleep
    // below keeps an idle wait from spinning.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Tries the import in a child process of the same interpreter that runs the fake daemon. A spawn
// that fails and an import that exits with an error both give false.
bool python_has_gi() {
  gint status = 1;
  const gchar* argv[] = {"/usr/bin/python3", "-c", "import gi; from gi.repository import Gio", nullptr};
  return g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                      static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                      nullptr, nullptr, nullptr, &status, nullptr) &&
         g_spawn_check_wait_status(status, nullptr);
}

// What one run reported.
struct Outcome {
  // Lines in the order they arrived. `err` takes both the error-stream lines and the on_error
  // calls.
  std::vector<std::string> out, err;
  bool closed = false;
  // Empty before the close, and still empty after a close that carries no exit code, as a
  // cancelled run's does; `closed` tells the two apart.
  std::optional<int> code;
  // Declared last so that it is destroyed first, while the vectors its callbacks write to still
  // exist.
  std::shared_ptr<PackageKitInstall> install;

  // The callbacks capture `this`, so an Outcome must keep its address while the install can still
  // call back. That is why run() makes it on the heap and the other tests hold it as a local that
  // is not moved.
  ChildEvents events() {
    return {[this](const std::string& t) { out.push_back(t); }, [this](const std::string& t) { err.push_back(t); },
            [this](const std::string& t) { err.push_back("on_error " + t); },
            [this](std::optional<int> c) {
              EXPECT_FALSE(closed) << "a second close";
              closed = true;
              code = c;
            }};
  }
  // Matches a whole line, not a part of one.
  bool said(const std::string& line) const { return std::find(out.begin(), out.end(), line) != out.end(); }
  // Gives the matching lines in arrival order with the prefix still on them.
  std::vector<std::string> starting(std::string_view prefix) const {
    std::vector<std::string> found;
    for (const auto& line : out)
      if (line.starts_with(prefix)) found.push_back(line);
    return found;
  }
};

// Gives each test a bus of its own in a scratch folder. SetUp starts the bus alone; a test that
// wants PackageKit on it calls start_fake(), and one that does not sees a bus without the service.
class PackageKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!python_has_gi()) GTEST_SKIP() << "/usr/bin/python3 has no gi (scripts/setup.sh installs python3-gi)";
    fs::create_directories(root / "state");
    fs::create_directories(root / "bin");
    socket = (root / "bus").string();
    // dbus-daemon denies owning names and sending messages unless a policy allows it, so without
    // these rules the fake could not take its name and the client could not call it.
    write_file(root / "bus.conf",
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>system</type><listen>unix:path=" +
                   socket +
                   "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/><allow user=\"*\"/></policy></busconfig>\n");
    bus_daemon = start({"dbus-daemon", "--config-file=" + (root / "bus.conf").string(), "--nofork"}, nullptr);
    address = "unix:path=" + socket;
    // The socket's path appears when dbus-daemon binds it, a moment before it listens: until a
    // client gets through, a connection is refused.
    iterate_until([&] { return fs::exists(socket) && bus_accepts(); }, std::chrono::seconds(10));
    // Asked again because the wait above ends the same way on success and on timeout.
    ASSERT_TRUE(bus_accepts()) << "dbus-daemon did not start";
    // The client under test runs in this process, so the variable is set here and not just for a
    // child.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  }

  // The services stop before the bus they are connected to. stop() passes over a process that was
  // not started, so this also works after SetUp skipped or failed.
  void TearDown() override {
    stop(real);
    stop(fake);
    stop(bus_daemon);
  }

  // Gives the caller a reference that stop() later releases. On failure it records a test failure
  // and returns null. With no launcher the child inherits this process's environment and its
  // stderr is silenced.
  GSubprocess* start(const std::vector<std::string>& argv, GSubprocessLauncher* launcher) {
    std::vector<const gchar*> c;
    // These pointers reach into `argv`, which outlives the spawn call; the null added after them
    // ends the array, as GLib requires.
    for (const auto& a : argv) c.push_back(a.c_str());
    c.push_back(nullptr);
    GError* error = nullptr;
    GSubprocess* p = launcher ? g_subprocess_launcher_spawnv(launcher, c.data(), &error)
                              : g_subprocess_newv(c.data(), G_SUBPROCESS_FLAGS_STDERR_SILENCE, &error);
    EXPECT_TRUE(p) << (error ? error->message : "");
    if (error) g_error_free(error);
    return p;
  }

  // Starts the fake daemon on the bus and waits until it owns its name.
  void start_fake(const char* delay = "0.005") {
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
    // Set on the launcher, so these values reach the child without changing the test process's own
    // environment.
    g_subprocess_launcher_setenv(launcher, "DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), TRUE);
    g_subprocess_launcher_setenv(launcher, "VELARTO_FAKE_STATE", (root / "state").c_str(), TRUE);
    g_subprocess_launcher_setenv(launcher, "FAKE_PACKAGEKIT_BIN", (root / "bin").c_str(), TRUE);
    g_subprocess_launcher_setenv(launcher, "VELARTO_FAKES", kFakes.c_str(), TRUE);
    // The tests that cancel or abandon a run pass 0.2 in place of 0.005, so the transaction is
    // still under way when they act on it.
    g_subprocess_launcher_setenv(launcher, "FAKE_PACKAGEKIT_DELAY", delay, TRUE);
    fake = start({"/usr/bin/python3", (kFakes / "packagekit/fake-packagekit.py").string()}, launcher);
    g_object_unref(launcher);
    // Waiting for the name matters because the spawn returns before the script has connected; a
    // client started at once could find no service.
    ASSERT_TRUE(package_kit_owned(true)) << "the fake PackageKit did not take its name";
  }

  // Whether a client can connect to the test's bus and say hello.
  bool bus_accepts() {
    // A private connection rather than GLib's shared system bus, so it can be closed again at
    // once. MESSAGE_BUS_CONNECTION makes the constructor wait for the reply to Hello, so a
    // non-null result means the daemon answered and did not merely accept the socket.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!bus) return false;
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return true;
  }

  // Waits (a few seconds at most) until org.freedesktop.PackageKit is owned, or no longer is.
  bool package_kit_owned(bool wanted) {
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!bus) return false;
    // Starts as the opposite of what is wanted, so the loop asks at least once, and a call that
    // fails counts as no change.
    bool owned = !wanted;
    // 500 rounds with 20 ms between them sleep for about 10 seconds at most, on top of the time
    // the calls take.
    for (int i = 0; i < 500 && owned != wanted; ++i) {
      // NameHasOwner is answered by the bus itself, so asking does not start the service.
      GVariant* reply =
          g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "NameHasOwner", g_variant_new("(s)", "org.freedesktop.PackageKit"),
                                      G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (reply) {
        // GLib stores a boolean as a gboolean, which is an int; giving it the address of a C++
        // bool would write past it.
        gboolean has = FALSE;
        g_variant_get(reply, "(b)", &has);
        owned = has;
        g_variant_unref(reply);
      }
      if (owned != wanted) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return owned == wanted;
  }

  // Takes the pointer by reference and clears it, so a process that a test stopped itself is
  // passed over in TearDown.
  void stop(GSubprocess*& p) {
    if (!p) return;
    g_subprocess_send_signal(p, SIGTERM);
    // Waiting for the exit means the process has let go of its bus connection and of the scratch
    // folder before the test goes on.
    g_subprocess_wait(p, nullptr, nullptr);
    g_object_unref(p);
    p = nullptr;
  }

  // Sets the fake's list of installed packages, one name a line. The fake adds to the same file
  // when an install succeeds, which the first test reads back.
  void installed(const std::string& names) { write_file(root / "state/packagekit-installed", names); }
  // What the fake recorded of the calls it got. Tests use it to prove that a call was made or, by
  // its absence, that it was not.
  std::string log() { return read_file(root / "state/packagekit.log"); }

  // `limit` only bounds a hung run; the real daemon loads the whole apt cache first,
  // which on a busy machine takes a while.
  std::unique_ptr<Outcome> run(std::vector<std::string> names,
                               std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto r = std::make_unique<Outcome>();
    r->install = PackageKitInstall::start(std::move(names), r->events());
    iterate_until([&] { return r->closed; }, limit);
    // Not fatal, so the caller still gets whatever was reported before the time ran out.
    EXPECT_TRUE(r->closed) << "no close";
    return r;
  }

  EnvironmentGuard bus_guard{"DBUS_SYSTEM_BUS_ADDRESS"};
  ScratchFolder scratch;
  // Initialised from `scratch`, so it must stay declared after it.
  fs::path root = scratch.path();
  std::string socket, address;
  GSubprocess* bus_daemon = nullptr;
  GSubprocess* fake = nullptr;
  // Used by one test, but kept here so that TearDown stops it when that test leaves early.
  GSubprocess* real = nullptr;
};

// git is already installed, so all three names are resolved but the ids of just two reach
// InstallPackages.
TEST_F(PackageKitTest, InstallsTheMissingPackagesWithProgress) {
  installed("git\n");
  start_fake();
  auto r = run({"nodejs", "npm", "git"});
  EXPECT_EQ(r->code, 0);
  EXPECT_TRUE(r->err.empty()) << r->err.front();
  ASSERT_FALSE(r->out.empty());
  EXPECT_EQ(r->out.front(), "Resolving: nodejs npm git");
  EXPECT_TRUE(r->said("Installing: " + kNodeId + " " + kNpmId));
  EXPECT_EQ(r->out.back(), "Finished: success");
  for (const char* status : {"Status: waiting-for-auth", "Status: download", "Status: install", "Status: finished"})
    EXPECT_TRUE(r->said(status)) << status;
  const auto percentages = r->starting("Percentage: ");
  EXPECT_FALSE(percentages.empty());
  for (const auto& line : percentages) {
    // The prefix "Percentage: " is 12 characters long, so "Percentage: 45" leaves 45. PackageKit
    // reports 101 for an unknown percentage, and the range check makes sure that value is not
    // printed.
    const int value = std::stoi(line.substr(12));
    EXPECT_TRUE(value >= 0 && value <= 100) << line;
  }
  // No line repeats the one before it (a change each).
  for (size_t i = 1; i < r->out.size(); ++i) EXPECT_NE(r->out[i], r->out[i - 1]);
  EXPECT_NE(log().find("Resolve nodejs npm git\n"), std::string::npos) << log();
  EXPECT_NE(log().find("InstallPackages 2 " + kNodeId + " " + kNpmId + "\n"), std::string::npos) << log();
  EXPECT_NE(log().find("SetHints interactive=true"), std::string::npos) << log();
  // The file started as git alone, so the other two names show that the install ran to its end in
  // the fake.
  EXPECT_EQ(read_file(root / "state/packagekit-installed"), "git\nnodejs\nnpm\n");
  EXPECT_TRUE(fs::exists(root / "bin/node"));
  EXPECT_TRUE(fs::exists(root / "bin/npm"));
}

// With nothing missing the client ends with success after resolving; the log shows that no install
// was asked for, and so no password either.
TEST_F(PackageKitTest, NothingToDoWhenEveryNameIsInstalled) {
  installed("git\ngh\n");
  start_fake();
  auto r = run({"git", "gh"});
  EXPECT_EQ(r->code, 0);
  EXPECT_EQ(r->out.front(), "Resolving: git gh");
  EXPECT_EQ(r->out.back(), "Already installed: git gh");
  EXPECT_EQ(log().find("InstallPackages"), std::string::npos) << log();
}

// One unknown name fails the whole request before anything is installed, although gh could have
// been. The error names just the missing package.
TEST_F(PackageKitTest, ANameTheDistributionLacksIsNotFound) {
  start_fake();
  // Fedora's name for npm: Debian has no such package.
  auto r = run({"nodejs-npm", "gh"});
  EXPECT_EQ(r->code, 1);
  EXPECT_EQ(r->err, (std::vector<std::string>{"Error: package-not-found: nodejs-npm"}));
  EXPECT_EQ(log().find("InstallPackages"), std::string::npos) << log();
}

TEST_F(PackageKitTest, ARefusedPasswordPromptFailsAndARetryWorks) {
  start_fake();
  // Put in place while the fake is already running, and not removed before the retry: the refusal
  // has to last for one transaction only.
  write_file(root / "state/packagekit-refuse-auth", "");
  auto refused = run({"gh"});
  EXPECT_EQ(refused->code, 1);
  EXPECT_EQ(refused->err, (std::vector<std::string>{"Error: not-authorized: Failed to obtain authentication."}));
  EXPECT_TRUE(refused->said("Status: waiting-for-auth"));
  EXPECT_FALSE(fs::exists(root / "bin/gh"));
  auto retry = run({"gh"});
  EXPECT_EQ(retry->code, 0);
  EXPECT_TRUE(retry->said("Installing: " + kGhId));
  EXPECT_TRUE(fs::exists(root / "bin/gh"));
}

TEST_F(PackageKitTest, TheDaemonsErrorIsPassedOn) {
  start_fake();
  // The first word is the error's name and the rest its detail. The client puts a colon between
  // them and turns the line break into a space, so the error stays one line.
  write_file(root / "state/packagekit-error", "no-network Cannot fetch sources\nwhile offline");
  auto r = run({"npm"});
  EXPECT_EQ(r->code, 1);
  EXPECT_EQ(r->err, (std::vector<std::string>{"Error: no-network: Cannot fetch sources while offline"}));
}

TEST_F(PackageKitTest, NoPackageServiceOnTheBus) {
  // The bus runs, but nothing owns or can start org.freedesktop.PackageKit.
  auto r = run({"git"});
  // 127 sets a missing service apart from an install that was tried and failed, which gives 1.
  EXPECT_EQ(r->code, 127);
  ASSERT_EQ(r->err.size(), 1u);
  // Just the start is compared because the rest is the bus's own wording, though it still has to
  // name the service.
  EXPECT_TRUE(r->err[0].starts_with("Error: no-package-service: ")) << r->err[0];
  EXPECT_NE(r->err[0].find("org.freedesktop.PackageKit"), std::string::npos) << r->err[0];
}

TEST_F(PackageKitTest, NoSystemBusAtAll) {
  // Replaces the address SetUp chose with a socket that does not exist, so connecting itself
  // fails. The user gets the same code and prefix as when the bus runs without the service.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (root / "no-such-bus").string()).c_str(), 1);
  auto r = run({"git"});
  EXPECT_EQ(r->code, 127);
  ASSERT_EQ(r->err.size(), 1u);
  EXPECT_TRUE(r->err[0].starts_with("Error: no-package-service: ")) << r->err[0];
}

TEST_F(PackageKitTest, KillCancelsTheTransaction) {
  start_fake("0.2");
  Outcome r;
  r.install = PackageKitInstall::start({"nodejs"}, r.events());
  // A close also ends the wait, so a run that fails early is reported by the next assertion at
  // once and not after 20 seconds.
  iterate_until([&] { return r.said("Status: download") || r.closed; });
  ASSERT_TRUE(r.said("Status: download"));
  // Called after the download has begun, so the daemon has a running transaction to receive the
  // Cancel that the log is checked for.
  r.install->cancel();
  iterate_until([&] { return r.closed; });
  EXPECT_TRUE(r.closed);
  EXPECT_EQ(r.code, std::nullopt);
  // The detail is empty here, which leaves the colon and the space at the end.
  EXPECT_EQ(r.err, (std::vector<std::string>{"Error: cancelled: "}));
  EXPECT_NE(log().find("Cancel\n"), std::string::npos) << log();
  EXPECT_FALSE(fs::exists(root / "bin/node"));
}

// Dropping the install must still cancel the daemon's transaction, but without a further line or a
// close, since whoever was listening may be gone.
TEST_F(PackageKitTest, AnAbandonedInstallEndsQuietly) {
  start_fake("0.2");
  Outcome r;
  r.install = PackageKitInstall::start({"gh"}, r.events());
  iterate_until([&] { return r.said("Status: waiting-for-auth"); });
  ASSERT_TRUE(r.said("Status: waiting-for-auth"));
  const auto lines = r.out.size();
  r.install.reset();  // the process service goes away with the window
  // A condition that stays false keeps the loop running for the full time, so a late callback
  // would still arrive and be caught.
  iterate_until([] { return false; }, std::chrono::milliseconds(800));
  EXPECT_FALSE(r.closed);
  EXPECT_EQ(r.out.size(), lines);
  EXPECT_NE(log().find("Cancel\n"), std::string::npos) << log();
}

// Covers two early moments: start() has returned but the main loop has not run, and the first line
// is out but the client has got little further.
TEST_F(PackageKitTest, AbandonedBeforeItBeganOrWhileConnecting) {
  start_fake();
  Outcome before;
  before.install = PackageKitInstall::start({"gh"}, before.events());
  EXPECT_TRUE(before.out.empty());  // nothing inside start()
  before.install.reset();
  Outcome connecting;
  connecting.install = PackageKitInstall::start({"gh"}, connecting.events());
  // The first line is the sign that the work has begun; the install is dropped right after it.
  iterate_until([&] { return !connecting.out.empty(); });
  connecting.install.reset();
  iterate_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_FALSE(before.closed);
  EXPECT_TRUE(before.out.empty());
  EXPECT_FALSE(connecting.closed);
  // The line reported before the reset stays, and nothing may follow it.
  EXPECT_EQ(connecting.out, (std::vector<std::string>{"Resolving: gh"}));
}

// The real packagekitd 1.2.6 ignores DBUS_SYSTEM_BUS_ADDRESS: it runs in a mount
// namespace of its own whose /run/dbus holds the private bus's socket. Only Resolve
// is asked of it (nothing is installed); the fake must answer the same way.
TEST_F(PackageKitTest, TheRealDaemonResolvesAsTheFakeDoes) {
  // Making a mount namespace needs root. The dpkg file shows that git was installed as a Debian
  // package, without which the real daemon could not answer that it is already there.
  if (geteuid() != 0 || !fs::exists("/usr/libexec/packagekitd") || !fs::is_directory("/run/dbus") ||
      !fs::exists("/var/lib/dpkg/info/git.list"))
    GTEST_SKIP() << "needs root, Debian's packagekitd and git installed from Debian";
  fs::create_directories(root / "run-dbus");
  // Once this folder is mounted over /run/dbus, the daemon opening its usual socket name follows
  // the link to the private bus.
  fs::create_symlink(socket, root / "run-dbus/system_bus_socket");
  // With sh -c, the argument after the script becomes $0, here the folder to mount. exec replaces
  // the shell, so the SIGTERM from stop() reaches packagekitd itself.
  real = start({"unshare", "--mount", "sh", "-c", "mount --bind \"$0\" /run/dbus && exec /usr/libexec/packagekitd",
                (root / "run-dbus").string()},
               nullptr);
  if (!real || !package_kit_owned(true)) GTEST_SKIP() << "the real packagekitd cannot run here";

  auto statuses = [](const Outcome& r) { return r.starting("Status: "); };
  auto real_missing = run({"git", "velarto-no-such-package"}, std::chrono::minutes(3));
  auto real_present = run({"git"}, std::chrono::minutes(3));
  stop(real);
  // The fake can take the name only after the real daemon has given it up.
  ASSERT_TRUE(package_kit_owned(false));
  // Brings the fake to the state the real system is in, so both are asked the same question.
  installed("git\n");
  start_fake();
  auto fake_missing = run({"git", "velarto-no-such-package"});
  auto fake_present = run({"git"});

  // The real daemon is held to fixed values first and the fake to the real answers after that, so
  // a failure shows which of the two differs.
  EXPECT_EQ(real_missing->code, 1);
  EXPECT_EQ(real_missing->err, (std::vector<std::string>{"Error: package-not-found: velarto-no-such-package"}));
  EXPECT_EQ(real_present->code, 0);
  EXPECT_EQ(real_present->out.back(), "Already installed: git");
  EXPECT_EQ(statuses(*real_present),
            (std::vector<std::string>{"Status: setup", "Status: loading-cache", "Status: query", "Status: finished"}));
  EXPECT_EQ(fake_missing->code, real_missing->code);
  EXPECT_EQ(fake_missing->err, real_missing->err);
  EXPECT_EQ(fake_present->out.back(), real_present->out.back());
  EXPECT_EQ(statuses(*fake_present), statuses(*real_present));
}

// The numbers are what the daemon sends over D-Bus, so an entry added or dropped inside a table
// would shift the names after it. Status 36 has a name and 37 does not, which pins the fallback at
// the table's end.
TEST(PackageKitNames, EnumNamesAreTheDaemons) {
  EXPECT_EQ(package_kit::status_name(31), "waiting-for-auth");
  EXPECT_EQ(package_kit::status_name(8), "download");
  EXPECT_EQ(package_kit::status_name(9), "install");
  EXPECT_EQ(package_kit::status_name(36), "run-hook");
  EXPECT_EQ(package_kit::status_name(37), "unknown");
  EXPECT_EQ(package_kit::error_name(48), "not-authorized");
  EXPECT_EQ(package_kit::error_name(2), "no-network");
  EXPECT_EQ(package_kit::error_name(10), "package-download-failed");
  EXPECT_EQ(package_kit::error_name(68), "repo-already-set");
  EXPECT_EQ(package_kit::exit_name(3), "cancelled");
  EXPECT_EQ(package_kit::exit_name(2), "failed");
}

TEST(PackageKitNames, DebianVersionOrder) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // A tilde sorts before the end of the text, so 1.0~rc1 comes before 1.0. An epoch outweighs the
  // rest, so 1:2.39.5 beats 2.40. Digit runs compare as numbers, so 1.10 beats 1.9 and 2.23 beats
  // 2.3.
  for (const auto& c : {Case{"18.20.4+dfsg-1~deb12u3", "18.20.4+dfsg-1~deb12u2", 1}, Case{"1.0~rc1", "1.0", -1},
                        Case{"1:2.39.5-0+deb12u2", "2.40", 1}, Case{"9.2.0~ds1-1", "9.2.0~ds1-1", 0},
                        Case{"2.23.0+dfsg1-1", "2.3.0-1", 1}, Case{"1.10", "1.9", 1}, Case{"1.0-1", "1.0", 1},
                        Case{"20.20.2-1nodesource1", "18.20.4+dfsg-1~deb12u3", 1}}) {
    const int got = package_kit::compare_versions(c.a, c.b);
    // Reduces the result to -1, 0 or 1, because just its sign counts: a result of 5 gives 1 - 0 =
    // 1.
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
    // Swapping the two versions must flip the sign, or picking the newest would depend on the
    // order they came in.
    const int back = package_kit::compare_versions(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
  }
}

}  // namespace
}  // namespace velarto::linux_backend
