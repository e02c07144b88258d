/*
 * Installs system packages through PackageKit on the D-Bus system bus and reports like a child
 * process, with output lines and an exit code. The work starts from the main loop on a private
 * connection, resolves the names in one transaction, picks package ids and installs them in a
 * second. Replies to those two calls matter only for errors; results arrive as signals, and
 * Finished moves the flow on. One shared State holds the phase, the transaction and the cancel
 * flags, and pending calls and subscriptions keep it alive. It closes once, and no output follows.
 */
#include "platform/linux/package_kit.h"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

namespace velarto::linux_backend {

namespace package_kit {

namespace {

// PackageKit 1.2.6's enums in value order (pk_*_enum_to_string of libpackagekit-glib2).
constexpr std::array<std::string_view, 37> kStatus = {"unknown",
                                                      "wait",
                                                      "setup",
                                                      "running",
                                                      "query",
                                                      "info",
                                                      "remove",
                                                      "refresh-cache",
                                                      "download",
                                                      "install",
                                                      "update",
                                                      "cleanup",
                                                      "obsolete",
                                                      "dep-resolve",
                                                      "sig-check",
                                                      "test-commit",
                                                      "commit",
                                                      "request",
                                                      "finished",
                                                      "cancel",
                                                      "download-repository",
                                                      "download-packagelist",
                                                      "download-filelist",
                                                      "download-changelog",
                                                      "download-group",
                                                      "download-updateinfo",
                                                      "repackaging",
                                                      "loading-cache",
                                                      "scan-applications",
                                                      "generate-package-list",
                                                      "waiting-for-lock",
                                                      "waiting-for-auth",
                                                      "scan-process-list",
                                                      "check-executable-files",
                                                      "check-libraries",
                                                      "copy-files",
                                                      "run-hook"};

// The position is the value sent on the bus, so an entry added or moved in the middle would rename
// all that follow it. Code 8, for example, reads as "package-not-found".
constexpr std::array<std::string_view, 69> kError = {"unknown",
                                                     "out-of-memory",
                                                     "no-network",
                                                     "not-supported",
                                                     "internal-error",
                                                     "gpg-failure",
                                                     "package-id-invalid",
                                                     "package-not-installed",
                                                     "package-not-found",
                                                     "package-already-installed",
                                                     "package-download-failed",
                                                     "group-not-found",
                                                     "group-list-invalid",
                                                     "dep-resolution-failed",
                                                     "filter-invalid",
                                                     "create-thread-failed",
                                                     "transaction-error",
                                                     "transaction-cancelled",
                                                     "no-cache",
                                                     "repo-not-found",
                                                     "cannot-remove-system-package",
                                                     "process-kill",
                                                     "failed-initialization",
                                                     "failed-finalise",
                                                     "failed-config-parsing",
                                                     "cannot-cancel",
                                                     "cannot-get-lock",
                                                     "no-packages-to-update",
                                                     "cannot-write-repo-config",
                                                     "local-install-failed",
                                                     "bad-gpg-signature",
                                                     "missing-gpg-signature",
                                                     "cannot-install-source-package",
                                                     "repo-configuration-error",
                                                     "no-license-agreement",
                                                     "file-conflicts",
                                                     "package-conflicts",
                                                     "repo-not-available",
                                                     "invalid-package-file",
                                                     "package-install-blocked",
                                                     "package-corrupt",
                                                     "all-packages-already-installed",
                                                     "file-not-found",
                                                     "no-more-mirrors-to-try",
                                                     "no-distro-upgrade-data",
                                                     "incompatible-architecture",
                                                     "no-space-on-device",
                                                     "media-change-required",
                                                     "not-authorized",
                                                     "update-not-found",
                                                     "cannot-install-repo-unsigned",
                                                     "cannot-update-repo-unsigned",
                                                     "cannot-get-filelist",
                                                     "cannot-get-requires",
                                                     "cannot-disable-repository",
                                                     "restricted-download",
                                                     "package-failed-to-configure",
                                                     "package-failed-to-build",
                                                     "package-failed-to-install",
                                                     "package-failed-to-remove",
                                                     "failed-due-to-running-process",
                                                     "package-database-changed",
                                                     "provide-type-not-supported",
                                                     "install-root-invalid",
                                                     "cannot-fetch-sources",
                                                     "cancelled-priority",
                                                     "unfinished-transaction",
                                                     "lock-required",
                                                     "repo-already-set"};

// Also indexed by the value on the bus. "success" sits at position 1, the value kExitSuccess
// stands for in on_finished.
constexpr std::array<std::string_view, 12> kExit = {"unknown",          "success",
                                                    "failed",           "cancelled",
                                                    "key-required",     "eula-required",
                                                    "killed",           "media-change-required",
                                                    "need-untrusted",   "cancelled-priority",
                                                    "skip-transaction", "repair-required"};

// A value past the end of the table, as a newer daemon might send, reads as "unknown" instead of
// indexing out of range.
template <std::size_t N>
std::string_view lookup(const std::array<std::string_view, N>& table, unsigned value) {
  return value < N ? table[value] : std::string_view("unknown");
}

// Reads past the end as '\0', which lets compare_part walk two strings of different length without
// separate end checks.
char at(std::string_view text, std::size_t i) { return i < text.size() ? text[i] : '\0'; }

// Sort weight of one character outside a number: '~' comes before the end of the string, the end
// and digits weigh 0, letters weigh their own code, and other characters come after the letters.
// So "1.0~rc1" is older than "1.0", and "1.0a" (97) is older than "1.0+" (43 + 256 = 299).
int order(char c) {
  if (std::isdigit(static_cast<unsigned char>(c))) return 0;
  if (std::isalpha(static_cast<unsigned char>(c))) return c;
  if (c == '~') return -1;
  if (c) return static_cast<unsigned char>(c) + 256;
  return 0;
}

// dpkg's verrevcmp.
int compare_part(std::string_view a, std::string_view b) {
  // Each round compares a run of non-digits and then a run of digits, with both indexes moving
  // together. The result is negative, zero or positive, and its size means nothing.
  std::size_t i = 0, j = 0;
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  while (i < a.size() || j < b.size()) {
    int first_diff = 0;
    // Runs while either side still has a non-digit. If the other side is at a digit or at its end,
    // that side weighs 0, so the weights differ and the function returns; the indexes advance only
    // past equal characters.
    while ((at(a, i) && !digit(at(a, i))) || (at(b, j) && !digit(at(b, j)))) {
      const int ac = order(at(a, i)), bc = order(at(b, j));
      if (ac != bc) return ac - bc;
      ++i, ++j;
    }
    while (at(a, i) == '0') ++i;
    while (at(b, j) == '0') ++j;
    // Leading zeros are gone by now, so the number with more digits is the larger one. The first
    // differing digit is only remembered, and counts if both runs end together. For "1.10" against
    // "1.9" the last round notes '1' - '9' = -8, but the left side still has a digit, so the
    // result is 1.
    while (digit(at(a, i)) && digit(at(b, j))) {
      if (!first_diff) first_diff = at(a, i) - at(b, j);
      ++i, ++j;
    }
    if (digit(at(a, i))) return 1;
    if (digit(at(b, j))) return -1;
    if (first_diff) return first_diff;
  }
  return 0;
}

// The two views point into the text given to split_version and must not outlive it.
struct Version {
  long epoch = 0;
  std::string_view upstream, revision;
};

// Cuts at the first colon and the last dash, so "1:2.0-3-4" gives epoch 1, upstream "2.0-3" and
// revision "4". Without a colon the epoch is 0; without a dash the revision is empty.
Version split_version(std::string_view text) {
  Version v;
  if (auto colon = text.find(':'); colon != std::string_view::npos) {
    v.epoch = std::strtol(std::string(text.substr(0, colon)).c_str(), nullptr, 10);
    text.remove_prefix(colon + 1);
  }
  if (auto dash = text.rfind('-'); dash != std::string_view::npos) {
    v.revision = text.substr(dash + 1);
    text = text.substr(0, dash);
  }
  v.upstream = text;
  return v;
}

}  // namespace

std::string_view status_name(unsigned value) { return lookup(kStatus, value); }
std::string_view error_name(unsigned value) { return lookup(kError, value); }
std::string_view exit_name(unsigned value) { return lookup(kExit, value); }

// The epoch outranks everything else: "1:1.0" is newer than "2.0". The revision is looked at only
// when the upstream parts are equal, and an empty revision equals "0", so "1.0" and "1.0-0"
// compare as 0.
int compare_versions(std::string_view a, std::string_view b) {
  const Version va = split_version(a), vb = split_version(b);
  if (va.epoch != vb.epoch) return va.epoch < vb.epoch ? -1 : 1;
  if (int c = compare_part(va.upstream, vb.upstream)) return c;
  return compare_part(va.revision, vb.revision);
}

}  // namespace package_kit

namespace {

constexpr const char* kService = "org.freedesktop.PackageKit";
constexpr const char* kManagerPath = "/org/freedesktop/PackageKit";
constexpr const char* kManagerInterface = "org.freedesktop.PackageKit";
constexpr const char* kTransactionInterface = "org.freedesktop.PackageKit.Transaction";

// PackageKit's bitfields: bit n for enum value n.
constexpr guint64 kFilterNewest = guint64{1} << 16;
constexpr guint64 kFilterArch = guint64{1} << 18;
// Bit 1, so the value sent is 2. InstallPackages passes it to limit the transaction to trusted
// packages.
constexpr guint64 kTransactionFlagOnlyTrusted = guint64{1} << 1;
// Both info values mark a package as already present; choose_and_install treats any other value as
// a candidate to install.
constexpr guint32 kInfoInstalled = 1;
constexpr guint32 kInfoCollectionInstalled = 16;
constexpr guint32 kExitSuccess = 1;
// PackageKit's way of saying that it has no percentage to give; on_properties prints nothing for
// it.
constexpr guint32 kPercentageUnknown = 101;
// Exit code for a PackageKit that cannot be reached or gives no transaction. Failures after that
// point close with 1, and success closes with 0.
constexpr int kCodeNoService = 127;

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : " ") + item;
  return out;
}

// The locale PackageKit should speak in: the one the user's environment names.
std::string current_locale() {
  // The first variable that is set and not empty wins. With LC_ALL set to nothing and
  // LANG=pt_BR.UTF-8, the result is pt_BR.UTF-8.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = g_getenv(name); value && *value) return value;
  return "C";
}

// Views into the package id they were split from; the id string has to stay alive while they are
// used.
struct PackageId {
  std::string_view name, version, arch, data;
};

// Splits "name;version;arch;data" at the semicolons. For "hello;2.10-2;amd64;main" the version is
// "2.10-2". An id with fewer fields leaves the remaining ones empty.
PackageId split_id(std::string_view id) {
  PackageId out;
  std::string_view* parts[] = {&out.name, &out.version, &out.arch, &out.data};
  for (auto* part : parts) {
    const auto semi = id.find(';');
    *part = id.substr(0, semi);
    if (semi == std::string_view::npos) break;
    id.remove_prefix(semi + 1);
  }
  return out;
}

// One line, whatever the daemon's text held: the page reads a piece as a line.
std::string one_line(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text;
}

}  // namespace

// Must be owned by a shared_ptr, because calls and subscriptions take their references with
// shared_from_this. Each of those references holds the state until GLib releases it, so the state
// can outlive the PackageKitInstall that started it.
struct PackageKitInstall::State : std::enable_shared_from_this<State> {
  // The phase decides how a signal is read: packages are collected only while Resolving, and a
  // successful Finished means the end only while Installing.
  enum class Phase { Connecting, Resolving, Installing, Done };

  std::vector<std::string> names;
  ChildEvents events;
  // Shared by the connection attempt and the calls made through call, so one cancel in abandon
  // stops whichever of them is pending.
  GCancellable* cancellable = g_cancellable_new();
  GDBusConnection* bus = nullptr;
  Phase phase = Phase::Connecting;
  std::string transaction;           // object path of the current transaction
  bool running = false;              // its Resolve or InstallPackages has been called
  std::vector<guint> subscriptions;  // the current transaction's
  guint owner_watch = 0;
  // A wish, not an end: the flow goes on until its next check or the daemon's answer, and a
  // failure then closes without an exit code.
  bool cancel_requested = false;
  // Silences every callback, including on_close; set only by abandon.
  bool abandoned = false;
  // Final once set. Replies, signals and the queued start test it before touching anything else.
  bool closed = false;
  // The last values printed, empty until the first. They carry over from the resolving transaction
  // to the installing one, so an unchanged value is not printed again.
  std::optional<unsigned> status, percentage;
  // Details from ErrorCode, kept until Finished arrives and on_finished turns them into the error
  // line.
  std::optional<std::pair<unsigned, std::string>> error;
  std::vector<std::pair<guint32, std::string>> packages;

  ~State() {
    g_object_unref(cancellable);
    if (bus) g_object_unref(bus);
  }

  // --- output ---------------------------------------------------------------
  void out(const std::string& line) {
    if (!abandoned && !closed && events.on_stdout) events.on_stdout(line);
  }
  // Flattened to one line, since the text may come from the daemon and hold line breaks.
  void err(const std::string& line) {
    if (!abandoned && !closed && events.on_stderr) events.on_stderr(one_line(line));
  }
  // Ends the install and reports the code; an empty code means cancelled. The flag is set before
  // on_close runs, so a callback that calls back into this object finds it closed and on_close
  // cannot run twice.
  void close(std::optional<int> code) {
    if (closed) return;
    closed = true;
    phase = Phase::Done;
    // Subscriptions hold references to this state, so they have to be dropped here or the state
    // would never be freed.
    drop_transaction();
    if (owner_watch) g_dbus_connection_signal_unsubscribe(bus, owner_watch);
    owner_watch = 0;
    // Written out first (a Cancel sent just before, say), then closed.
    if (bus) g_dbus_connection_flush(bus, nullptr, on_flushed, g_object_ref(bus));
    // on_close is moved out first, then the other callbacks and whatever they captured are
    // released, so nothing of the caller's is held here while on_close runs.
    auto on_close = std::move(events.on_close);
    events = {};
    if (!abandoned && on_close) on_close(code);
  }
  // Works on the reference taken in close, not on the state, which may be gone by now. The flush
  // has no cancellable either, so the cancel at the end of abandon does not stop it.
  static void on_flushed(GObject*, GAsyncResult* result, gpointer data) {
    auto* bus = static_cast<GDBusConnection*>(data);
    g_dbus_connection_flush_finish(bus, result, nullptr);
    g_dbus_connection_close(bus, nullptr, nullptr, nullptr);
    g_object_unref(bus);
  }
  // The line goes out before close, because err prints nothing once closed. After a requested
  // cancel the code is dropped, so the caller sees a cancellation whatever error the daemon gave.
  void fail(const std::string& line, int code) {
    err(line);
    close(cancel_requested ? std::nullopt : std::optional<int>(code));
  }

  // --- D-Bus plumbing -------------------------------------------------------
  using Reply = std::function<void(State&, GVariant* reply, GError* error)>;
  // Keeps the state alive from the call until on_reply, even if the caller has let go of the
  // install meanwhile.
  struct CallContext {
    std::shared_ptr<State> state;
    Reply reply;
  };

  static void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<CallContext> ctx(static_cast<CallContext*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    State& self = *ctx->state;
    // A reply that arrives after closing, or that the cancellable ended, is only freed. The
    // handler borrows reply and error, which are released below, and must copy what it keeps.
    if (!self.closed && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) ctx->reply(self, reply, error);
    if (reply) g_variant_unref(reply);
    if (error) g_error_free(error);
  }

  // Needs an open bus. Interactive calls let the daemon ask for a password; the others use the
  // default timeout. GDBus takes over the floating parameters, so callers do not release them.
  void call(const std::string& path, const char* interface, const char* method, GVariant* parameters,
            const GVariantType* reply_type, bool interactive, Reply reply) {
    const auto flags = interactive ? G_DBUS_CALL_FLAGS_ALLOW_INTERACTIVE_AUTHORIZATION : G_DBUS_CALL_FLAGS_NONE;
    // The user may take minutes at the password prompt: no timeout for those calls.
    const int timeout = interactive ? G_MAXINT : -1;
    g_dbus_connection_call(bus, kService, path.c_str(), interface, method, parameters, reply_type, flags, timeout,
                           cancellable, on_reply, new CallContext{shared_from_this(), std::move(reply)});
  }

  // Run by GDBus when a subscription ends; deletes the reference that subscribe allocated.
  static void free_ref(gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); }

  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* member,
                        GVariant* parameters, gpointer data) {
    // A copy: unsubscribing inside may free the subscription's own reference.
    std::shared_ptr<State> self = *static_cast<std::shared_ptr<State>*>(data);
    if (self->closed) return;
    if (g_strcmp0(interface, "org.freedesktop.DBus") == 0) return self->on_owner_changed(parameters);
    if (g_strcmp0(interface, "org.freedesktop.DBus.Properties") == 0) return self->on_properties(parameters);
    if (g_strcmp0(interface, kTransactionInterface) != 0) return;
    // The signature is checked before unpacking, because g_variant_get requires a matching type. A
    // signal of another shape is ignored.
    if (g_strcmp0(member, "Package") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uss)"))) {
      guint32 info = 0;
      const gchar* id = nullptr;
      // The & in the format borrows the string from the message, so id is valid only during this
      // call; on_package copies it.
      g_variant_get(parameters, "(u&s&s)", &info, &id, nullptr);
      self->on_package(info, id);
    } else if (g_strcmp0(member, "Packages") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(a(uss))"))) {
      GVariantIter* iter = nullptr;
      g_variant_get(parameters, "(a(uss))", &iter);
      guint32 info = 0;
      const gchar* id = nullptr;
      while (g_variant_iter_loop(iter, "(u&s&s)", &info, &id, nullptr)) self->on_package(info, id);
      g_variant_iter_free(iter);
    } else if (g_strcmp0(member, "ErrorCode") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
      guint32 code = 0;
      const gchar* details = nullptr;
      g_variant_get(parameters, "(u&s)", &code, &details);
      // Only recorded. Failing here would close the install before the transaction has sent its
      // Finished.
      self->error = std::make_pair(code, std::string(details));
    } else if (g_strcmp0(member, "Finished") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
      guint32 exit = 0, runtime = 0;
      g_variant_get(parameters, "(uu)", &exit, &runtime);
      self->on_finished(exit);
    }
  }

  // A null member or arg0 matches any value. Each subscription gets its own heap reference to the
  // state, freed through free_ref once it is removed.
  guint subscribe(const char* sender, const char* interface, const char* member, const char* path, const char* arg0) {
    return g_dbus_connection_signal_subscribe(bus, sender, interface, member, path, arg0, G_DBUS_SIGNAL_FLAGS_NONE,
                                              on_signal, new std::shared_ptr<State>(shared_from_this()), free_ref);
  }

  // Forgets the transaction locally and sends nothing to the daemon. With the path empty and
  // running false, send_cancel has no target and on_owner_changed no longer treats a departing
  // daemon as a failure.
  void drop_transaction() {
    for (guint id : subscriptions) g_dbus_connection_signal_unsubscribe(bus, id);
    subscriptions.clear();
    transaction.clear();
    running = false;
  }

  // --- the flow -------------------------------------------------------------
  void begin() {
    out("Resolving: " + join(names));
    GError* error = nullptr;
    // Only the address is looked up synchronously; the connection itself is made without blocking
    // the main loop.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!address) {
      fail(std::string("Error: no-package-service: ") + error->message, kCodeNoService);
      g_error_free(error);
      return;
    }
    // A connection of its own (never the process-wide singleton, which would end
    // the process when the bus goes away), to the bus DBUS_SYSTEM_BUS_ADDRESS names.
    const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    g_dbus_connection_new_for_address(address, flags, nullptr, cancellable, on_connected,
                                      new std::shared_ptr<State>(shared_from_this()));
    g_free(address);
  }

  // Runs for a failed or cancelled attempt too, so the holder frees the reference taken in begin
  // in every case.
  static void on_connected(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<State>> holder(static_cast<std::shared_ptr<State>*>(data));
    State& self = **holder;
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, &error);
    if (!bus) {
      // A cancelled attempt comes from abandon, which has already closed the state, so there is
      // nobody left to tell.
      if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) && !self.closed)
        self.fail(std::string("Error: no-package-service: ") + error->message, kCodeNoService);
      g_error_free(error);
      return;
    }
    // The state owns the connection from here on, and its destructor releases it even when the
    // early returns below are taken.
    self.bus = bus;
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    // close ran while there was no connection to shut, so that is done here instead.
    if (self.closed) {
      g_dbus_connection_close(bus, nullptr, nullptr, nullptr);
      return;
    }
    if (self.cancel_requested) return self.fail("Error: cancelled: ", 1);
    // PackageKit leaving the bus in the middle of a transaction ends the install.
    self.owner_watch = self.subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                                      "/org/freedesktop/DBus", kService);
    self.phase = Phase::Resolving;
    self.new_transaction([](State& s) {
      // Set before the call and not on its reply, so a cancel that comes while the password prompt
      // is open still reaches the daemon.
      s.running = true;
      s.call(s.transaction, kTransactionInterface, "Resolve",
             g_variant_new("(t^as)", kFilterArch | kFilterNewest, s.name_array().data()), nullptr, true,
             [](State& s, GVariant*, GError* error) {
               if (error) s.fail(std::string("Error: internal-error: ") + error->message, 1);
             });
    });
  }

  // Null-terminated, as the ^as format needs. The pointers borrow from names, and g_variant_new
  // copies the strings, so the vector only has to last until the variant is built.
  std::vector<const gchar*> name_array() {
    std::vector<const gchar*> out;
    for (const auto& n : names) out.push_back(n.c_str());
    out.push_back(nullptr);
    return out;
  }

  // CreateTransaction, signals of the new transaction, SetHints, then `run`.
  void new_transaction(std::function<void(State&)> run) {
    // Three asynchronous steps, with the cancel flag checked after each reply: before the work
    // call is made send_cancel sends nothing, so these checks are what stop the flow.
    call(kManagerPath, kManagerInterface, "CreateTransaction", nullptr, G_VARIANT_TYPE("(o)"), false,
         [run](State& s, GVariant* reply, GError* error) {
           if (error) return s.fail(std::string("Error: no-package-service: ") + error->message, kCodeNoService);
           if (s.cancel_requested) return s.fail("Error: cancelled: ", 1);
           const gchar* path = nullptr;
           g_variant_get(reply, "(&o)", &path);
           s.transaction = path;
           // An error left from the resolving transaction must not be reported for the installing
           // one.
           s.error.reset();
           // Both subscriptions are in place before run starts the work, so no package, error or
           // Finished signal of the transaction is missed.
           s.subscriptions.push_back(s.subscribe(kService, kTransactionInterface, nullptr, path, nullptr));
           s.subscriptions.push_back(s.subscribe(kService, "org.freedesktop.DBus.Properties", "PropertiesChanged", path,
                                                 kTransactionInterface));
           const std::string locale = "locale=" + current_locale();
           const gchar* hints[] = {"interactive=true", "background=false", locale.c_str(), nullptr};
           s.call(s.transaction, kTransactionInterface, "SetHints", g_variant_new("(^as)", hints), nullptr, false,
                  [run](State& s, GVariant*, GError*) {
                    // Hints are advice: a daemon that refuses one still runs the transaction.
                    if (s.cancel_requested) return s.fail("Error: cancelled: ", 1);
                    run(s);
                  });
         });
  }

  void on_properties(GVariant* parameters) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
    GVariant* changed = g_variant_get_child_value(parameters, 1);
    guint32 value = 0;
    // An empty optional differs from every value, so the first status is always printed, later
    // ones only when they change.
    if (g_variant_lookup(changed, "Status", "u", &value) && status != value) {
      status = value;
      out("Status: " + std::string(package_kit::status_name(value)));
    }
    // The optional is updated only for values from 0 to 100, so an unknown percentage between two
    // equal ones does not cause a repeated line.
    if (g_variant_lookup(changed, "Percentage", "u", &value) && value != kPercentageUnknown && value <= 100 &&
        percentage != value) {
      percentage = value;
      out("Percentage: " + std::to_string(value));
    }
    g_variant_unref(changed);
  }

  // The installing transaction sends Package signals as well, for its progress. Ignoring them
  // keeps the list to what Resolve found.
  void on_package(guint32 info, const gchar* id) {
    if (phase == Phase::Resolving) packages.emplace_back(info, id);
  }

  void on_owner_changed(GVariant* parameters) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)"))) return;
    const gchar* new_owner = nullptr;
    g_variant_get(parameters, "(&s&s&s)", nullptr, nullptr, &new_owner);
    // An empty new owner means the name has left the bus. Without a current transaction there is
    // nothing to lose, so a daemon that leaves between the two transactions is not a failure here.
    if (new_owner && *new_owner == '\0' && !transaction.empty())
      fail("Error: internal-error: o PackageKit saiu do barramento do sistema durante a operação", 1);
  }

  // Ends the current transaction, then either fails, finishes or goes on to the install. The
  // subscriptions go first, so nothing more from the old transaction mixes with the next.
  void on_finished(guint32 exit) {
    const Phase finished = phase;
    drop_transaction();
    if (exit != kExitSuccess) {
      // ErrorCode says more than the exit value, so it is preferred: "Error: no-network: "
      // followed by the daemon's details. Without one, the line carries only the exit name, such
      // as "Error: failed: ".
      if (error) return fail("Error: " + std::string(package_kit::error_name(error->first)) + ": " + error->second, 1);
      return fail("Error: " + std::string(package_kit::exit_name(exit)) + ": ", 1);
    }
    // Checked before the cancel flag: if the packages were installed before a cancel took effect,
    // the result is still success with code 0.
    if (finished == Phase::Installing) {
      out("Finished: success");
      return close(0);
    }
    if (cancel_requested) return fail("Error: cancelled: ", 1);
    choose_and_install();
  }

  // Picks one package id for each requested name. A name counts as found only if it matches
  // exactly, and any missing name fails the whole request before anything is installed.
  void choose_and_install() {
    std::vector<std::string> missing, installed, to_install;
    for (const auto& name : names) {
      bool is_installed = false;
      std::optional<std::string> best;
      for (const auto& [info, id] : packages) {
        const PackageId pid = split_id(id);
        if (pid.name != name) continue;
        // An installed match settles the name, whatever the order of the results. A newer
        // candidate is then ignored, so this never upgrades a package.
        if (info == kInfoInstalled || info == kInfoCollectionInstalled) {
          is_installed = true;
        } else if (!best || package_kit::compare_versions(pid.version, split_id(*best).version) > 0) {
          // Keeps the highest version, and the first one seen when two are equal. With 2.9-1 and
          // 2.10-1 offered, 2.10-1 is taken.
          best = id;
        }
      }
      if (is_installed) {
        installed.push_back(name);
      } else if (!best) {
        missing.push_back(name);
      } else if (std::find(to_install.begin(), to_install.end(), *best) == to_install.end()) {
        // Reached only for an id not yet in the list, so a name requested twice is installed once.
        to_install.push_back(*best);
      }
    }
    if (!missing.empty()) return fail("Error: package-not-found: " + join(missing), 1);
    // Nothing to do is a success and needs no second transaction. When only some names are
    // installed, they are skipped without a line and the rest go on.
    if (to_install.empty()) {
      out("Already installed: " + join(installed));
      return close(0);
    }
    // The phase changes before the second transaction exists, so its Package signals are not
    // collected and its Finished is read as the end of the install.
    phase = Phase::Installing;
    // The ids are captured by value, because this function has returned long before the callback
    // runs.
    new_transaction([to_install](State& s) {
      s.out("Installing: " + join(to_install));
      std::vector<const gchar*> ids;
      for (const auto& id : to_install) ids.push_back(id.c_str());
      ids.push_back(nullptr);
      s.running = true;
      // Only signed packages from the system's trusted sources, never unsigned code.
      s.call(s.transaction, kTransactionInterface, "InstallPackages",
             g_variant_new("(t^as)", kTransactionFlagOnlyTrusted, ids.data()), nullptr, true,
             [](State& s, GVariant*, GError* error) {
               if (error) s.fail(std::string("Error: internal-error: ") + error->message, 1);
             });
    });
  }

  // Sends nothing while there is no connection, no transaction, or one whose work call has not
  // been made. The flag set by the caller then stops the flow at its next check.
  void send_cancel() {
    if (!bus || transaction.empty() || !running) return;
    // Fire and forget: the daemon answers with ErrorCode and Finished on the transaction.
    g_dbus_connection_call(bus, kService, transaction.c_str(), kTransactionInterface, "Cancel", nullptr, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }
};

// Returns at once, before any output. Errors, even an unreachable bus, arrive later through the
// events. The queued source has its own reference to the state, so dropping the returned object
// early is allowed.
std::shared_ptr<PackageKitInstall> PackageKitInstall::start(std::vector<std::string> names, ChildEvents events) {
  auto state = std::make_shared<State>();
  state->names = std::move(names);
  state->events = std::move(events);
  // From the main loop, as a child's output would come: never inside the caller's start.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto& state = *static_cast<std::shared_ptr<State>*>(data);
        // The install may have been abandoned before the main loop got here; then no connection is
        // made at all.
        if (!state->closed) state->begin();
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<State>(state), [](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); });
  return std::shared_ptr<PackageKitInstall>(new PackageKitInstall(state));
}

bool PackageKitInstall::closed() const { return state_->closed; }

// Letting go of the object abandons an unfinished install, so the caller has to keep it for as
// long as it wants events.
PackageKitInstall::~PackageKitInstall() {
  if (!state_->closed) abandon();
}

// Asks for an end but keeps the callbacks: on_close still comes later, without a code if the
// install fails or is stopped, or with 0 if it succeeded or needed nothing more. A call after
// closing does nothing.
void PackageKitInstall::cancel() {
  if (state_->closed) return;
  state_->cancel_requested = true;
  state_->send_cancel();
}

// Ends at once and calls nothing back, not even on_close. The daemon is asked to cancel, but its
// answer is not awaited.
void PackageKitInstall::abandon() {
  State& s = *state_;
  if (s.closed) return;
  s.abandoned = true;
  s.cancel_requested = true;
  // The order matters: Cancel needs the transaction path that close clears, and close flushes the
  // message before it shuts the connection. The cancellable comes last, when the state is closed
  // and the aborted replies are simply dropped.
  s.send_cancel();
  s.close(std::nullopt);
  g_cancellable_cancel(s.cancellable);
}

}  // namespace velarto::linux_backend
