#!/usr/bin/python3
"""A fake PackageKit 1.2.6 daemon (apt backend, Debian 12) on the system bus.

It owns org.freedesktop.PackageKit on the bus DBUS_SYSTEM_BUS_ADDRESS names and
answers as the real daemon does for what Velarto Hub uses: CreateTransaction,
then on /<n>_<tid> SetHints, Resolve, InstallPackages and Cancel, with the
transaction's properties changed through org.freedesktop.DBus.Properties
(PropertiesChanged), and its Package/Packages, ErrorCode, Finished and Destroy
signals. Interface names, signatures and enum values are the real ones: at start
the embedded interface description is compared with the real XML files when
/usr/share/dbus-1/interfaces holds them, and a difference ends the fake.

Environment:
  VELARTO_FAKE_STATE    folder: packagekit.log records every call ("Resolve nodejs npm",
                        "InstallPackages 2 <ids>"); packagekit-installed lists installed names;
                        packagekit-refuse-auth (present) makes the next InstallPackages end as
                        a cancelled password prompt does, and is removed; packagekit-error
                        ("<error-name> <details>") makes the next InstallPackages fail with
                        that ErrorCode, and is removed.
  FAKE_PACKAGEKIT_BIN   folder the installed tools appear in (nodejs -> node, npm, gh).
  VELARTO_FAKES         tests/e2e/fakes: the tools are copied from its bin/.
  FAKE_PACKAGEKIT_DELAY seconds between progress steps (default 0.05).
"""
import os
import shutil
import sys
import time

from gi.repository import Gio, GLib

SERVICE = "org.freedesktop.PackageKit"
MANAGER_PATH = "/org/freedesktop/PackageKit"
MANAGER = "org.freedesktop.PackageKit"
TRANSACTION = "org.freedesktop.PackageKit.Transaction"

# pk-enum.h of 1.2.6 (values checked against libpackagekit-glib2's typelib).
STATUS = {"unknown": 0, "wait": 1, "setup": 2, "running": 3, "query": 4, "download": 8, "install": 9,
          "cleanup": 11, "dep-resolve": 13, "sig-check": 14, "commit": 16, "finished": 18, "cancel": 19,
          "loading-cache": 27, "waiting-for-auth": 31}
ERROR = {name: value for value, name in enumerate("""
unknown out-of-memory no-network not-supported internal-error gpg-failure package-id-invalid
package-not-installed package-not-found package-already-installed package-download-failed group-not-found
group-list-invalid dep-resolution-failed filter-invalid create-thread-failed transaction-error
transaction-cancelled no-cache repo-not-found cannot-remove-system-package process-kill failed-initialization
failed-finalise failed-config-parsing cannot-cancel cannot-get-lock no-packages-to-update cannot-write-repo-config
local-install-failed bad-gpg-signature missing-gpg-signature cannot-install-source-package repo-configuration-error
no-license-agreement file-conflicts package-conflicts repo-not-available invalid-package-file
package-install-blocked package-corrupt all-packages-already-installed file-not-found no-more-mirrors-to-try
no-distro-upgrade-data incompatible-architecture no-space-on-device media-change-required not-authorized
update-not-found cannot-install-repo-unsigned cannot-update-repo-unsigned cannot-get-filelist cannot-get-requires
cannot-disable-repository restricted-download package-failed-to-configure package-failed-to-build
package-failed-to-install package-failed-to-remove failed-due-to-running-process package-database-changed
provide-type-not-supported install-root-invalid cannot-fetch-sources cancelled-priority unfinished-transaction
lock-required repo-already-set
""".split())}
EXIT = {"success": 1, "failed": 2, "cancelled": 3}
INFO = {"installed": 1, "available": 2, "downloading": 10, "installing": 12, "finished": 18}
ROLE = {"unknown": 0, "install-packages": 11, "resolve": 17}
FILTER_INSTALLED, FILTER_NOT_INSTALLED, FILTER_NEWEST = 1 << 2, 1 << 3, 1 << 16

# Debian 12's packages as the real daemon resolves them (apt-cache policy, pkcon resolve).
CATALOGUE = {
    "nodejs": ("evented I/O for V8 javascript - runtime executable",
               [("18.20.4+dfsg-1~deb12u2", "amd64", "debian-oldstable-main"),
                ("18.20.4+dfsg-1~deb12u3", "amd64", "debian-oldstable-security-main")]),
    "npm": ("package manager for Node.js", [("9.2.0~ds1-1", "all", "debian-oldstable-main")]),
    "git": ("fast, scalable, distributed revision control system",
            [("1:2.39.5-0+deb12u2", "amd64", "debian-oldstable-security-main"),
             ("1:2.39.5-0+deb12u3", "amd64", "debian-oldstable-main")]),
    "gh": ("GitHub CLI, GitHub’s official command line tool",
           [("2.23.0+dfsg1-1", "amd64", "debian-oldstable-main")]),
}
# What each package puts on PATH (git: the test world already has the real one).
TOOLS = {"nodejs": ["node"], "npm": ["npm"], "gh": ["gh"], "git": []}

# The real text when the user dismisses the polkit prompt (pk-transaction.c, 1.2.6).
NOT_AUTHORIZED = "Failed to obtain authentication."
# And when a transaction waiting for it is cancelled.
AUTH_CANCELLED = "The authentication was cancelled due to a timeout."

INTERFACES = """
<node>
  <interface name="org.freedesktop.PackageKit">
    <property name="VersionMajor" type="u" access="read"/>
    <property name="VersionMinor" type="u" access="read"/>
    <property name="VersionMicro" type="u" access="read"/>
    <property name="BackendName" type="s" access="read"/>
    <property name="BackendDescription" type="s" access="read"/>
    <property name="BackendAuthor" type="s" access="read"/>
    <property name="Roles" type="t" access="read"/>
    <property name="Groups" type="t" access="read"/>
    <property name="Filters" type="t" access="read"/>
    <property name="MimeTypes" type="as" access="read"/>
    <property name="Locked" type="b" access="read"/>
    <property name="NetworkState" type="u" access="read"/>
    <property name="DistroId" type="s" access="read"/>
    <method name="CreateTransaction"><arg type="o" name="object_path" direction="out"/></method>
    <method name="GetTransactionList"><arg type="ao" name="transactions" direction="out"/></method>
    <method name="GetDaemonState"><arg type="s" name="state" direction="out"/></method>
    <signal name="TransactionListChanged"><arg type="as" name="transactions"/></signal>
  </interface>
  <interface name="org.freedesktop.PackageKit.Transaction">
    <property name="Role" type="u" access="read"/>
    <property name="Status" type="u" access="read"/>
    <property name="LastPackage" type="s" access="read"/>
    <property name="Uid" type="u" access="read"/>
    <property name="Sender" type="s" access="read"/>
    <property name="Percentage" type="u" access="read"/>
    <property name="AllowCancel" type="b" access="read"/>
    <property name="CallerActive" type="b" access="read"/>
    <property name="ElapsedTime" type="u" access="read"/>
    <property name="RemainingTime" type="u" access="read"/>
    <property name="Speed" type="u" access="read"/>
    <property name="DownloadSizeRemaining" type="t" access="read"/>
    <property name="TransactionFlags" type="t" access="read"/>
    <method name="SetHints"><arg type="as" name="hints" direction="in"/></method>
    <method name="Cancel"/>
    <method name="Resolve">
      <arg type="t" name="filter" direction="in"/><arg type="as" name="packages" direction="in"/>
    </method>
    <method name="InstallPackages">
      <arg type="t" name="transaction_flags" direction="in"/><arg type="as" name="package_ids" direction="in"/>
    </method>
    <signal name="ErrorCode"><arg type="u" name="code"/><arg type="s" name="details"/></signal>
    <signal name="Finished"><arg type="u" name="exit"/><arg type="u" name="runtime"/></signal>
    <signal name="Package"><arg type="u" name="info"/><arg type="s" name="package_id"/><arg type="s" name="summary"/></signal>
    <signal name="Packages"><arg type="a(uss)" name="packages"/></signal>
    <signal name="ItemProgress"><arg type="s" name="id"/><arg type="u" name="status"/><arg type="u" name="percentage"/></signal>
    <signal name="Destroy"/>
  </interface>
</node>
"""

NODE = Gio.DBusNodeInfo.new_for_xml(INTERFACES)
STATE = os.environ.get("VELARTO_FAKE_STATE", "")
DELAY_MS = int(float(os.environ.get("FAKE_PACKAGEKIT_DELAY", "0.05")) * 1000)


def check_against_real():
    """Every method, signal and property here has the real 1.2.6 signature."""
    for iface in NODE.interfaces:
        path = f"/usr/share/dbus-1/interfaces/{iface.name}.xml"
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8") as f:
            real = Gio.DBusNodeInfo.new_for_xml(f.read()).lookup_interface(iface.name)
        for m in iface.methods:
            r = real.lookup_method(m.name)
            sig = lambda args: "".join(a.signature for a in args or [])
            if not r or sig(r.in_args) != sig(m.in_args) or sig(r.out_args) != sig(m.out_args):
                sys.exit(f"fake-packagekit: method {iface.name}.{m.name} differs from the real interface")
        for s in iface.signals:
            r = real.lookup_signal(s.name)
            if not r or "".join(a.signature for a in r.args or []) != "".join(a.signature for a in s.args or []):
                sys.exit(f"fake-packagekit: signal {iface.name}.{s.name} differs from the real interface")
        for p in iface.properties:
            r = real.lookup_property(p.name)
            if not r or r.signature != p.signature:
                sys.exit(f"fake-packagekit: property {iface.name}.{p.name} differs from the real interface")


def state_file(name):
    return os.path.join(STATE, name) if STATE else None


def log(line):
    path = state_file("packagekit.log")
    if path:
        with open(path, "a", encoding="utf-8") as f:
            f.write(line + "\n")


def installed_names():
    path = state_file("packagekit-installed")
    if not path or not os.path.exists(path):
        return set()
    with open(path, encoding="utf-8") as f:
        return {line.strip() for line in f if line.strip()}


def take_flag(name):
    """The content of a one-shot state file (None when absent); the file is removed."""
    path = state_file(name)
    if not path or not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as f:
        text = f.read().strip()
    os.remove(path)
    return text


def package_id(name, version, arch, data):
    return f"{name};{version};{arch};{data}"


def newest(versions):
    # The catalogue lists each package's versions oldest first.
    return versions[-1]


class Transaction:
    count = 0

    def __init__(self, daemon, sender):
        Transaction.count += 1
        self.daemon = daemon
        self.path = "/%d_%s" % (Transaction.count, "".join(chr(ord("a") + (int(time.time() * 1000) >> i) % 6)
                                                             for i in range(8)))
        self.props = {"Role": GLib.Variant("u", 0), "Status": GLib.Variant("u", STATUS["wait"]),
                      "LastPackage": GLib.Variant("s", ""), "Uid": GLib.Variant("u", os.getuid()),
                      "Sender": GLib.Variant("s", sender), "Percentage": GLib.Variant("u", 101),
                      "AllowCancel": GLib.Variant("b", True), "CallerActive": GLib.Variant("b", True),
                      "ElapsedTime": GLib.Variant("u", 0), "RemainingTime": GLib.Variant("u", 0),
                      "Speed": GLib.Variant("u", 0), "DownloadSizeRemaining": GLib.Variant("t", 0),
                      "TransactionFlags": GLib.Variant("t", 0)}
        self.steps = []
        self.timer = 0
        self.phase = "new"  # new, waiting-for-auth, running, finished
        self.started = time.monotonic()
        self.hints = []
        self.reg = daemon.bus.register_object(self.path, NODE.lookup_interface(TRANSACTION), self.on_call,
                                              self.on_get, None)

    # --- D-Bus --------------------------------------------------------------
    def on_get(self, conn, sender, path, iface, name):
        return self.props[name]

    def set(self, **changes):
        for key, value in changes.items():
            self.props[key] = value
        self.daemon.bus.emit_signal(None, self.path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                    GLib.Variant("(sa{sv}as)", (TRANSACTION, changes, [])))

    def emit(self, name, signature, *args):
        self.daemon.bus.emit_signal(None, self.path, TRANSACTION, name,
                                    GLib.Variant(signature, args) if signature else None)

    def status(self, name):
        self.set(Status=GLib.Variant("u", STATUS[name]))

    def percentage(self, value):
        self.set(Percentage=GLib.Variant("u", value), ElapsedTime=GLib.Variant("u", 0),
                 RemainingTime=GLib.Variant("u", 0), Speed=GLib.Variant("u", 0),
                 DownloadSizeRemaining=GLib.Variant("t", 0))

    def on_call(self, conn, sender, path, iface, method, params, invocation):
        args = params.unpack()
        if method == "SetHints":
            log("SetHints " + " ".join(args[0]))
            self.hints = list(args[0])
            return invocation.return_value(None)
        if method == "Cancel":
            log("Cancel")
            return self.cancel(invocation)
        if self.phase != "new":
            return invocation.return_dbus_error("org.freedesktop.PackageKit.Transaction.Error.InvalidState",
                                                "cannot run a transaction twice")
        if method == "Resolve":
            log("Resolve " + " ".join(args[1]))
            self.set(Role=GLib.Variant("u", ROLE["resolve"]))
            invocation.return_value(None)
            self.daemon.list_changed()
            return self.resolve(args[0], args[1])
        if method == "InstallPackages":
            log("InstallPackages %d %s" % (args[0], " ".join(args[1])))
            self.set(Role=GLib.Variant("u", ROLE["install-packages"]))
            self.set(TransactionFlags=GLib.Variant("t", args[0]))
            self.phase = "waiting-for-auth"
            self.status("waiting-for-auth")
            invocation.return_value(None)
            self.daemon.list_changed()
            return self.install(args[0], args[1])
        invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    # --- behaviour ------------------------------------------------------------
    def run(self, steps):
        """Runs the steps one per delay, as the daemon's progress arrives."""
        self.steps = list(steps)
        self.timer = GLib.timeout_add(DELAY_MS, self.next_step)

    def next_step(self):
        if not self.steps:
            self.timer = 0
            return False
        self.steps.pop(0)()
        if not self.steps:
            self.timer = 0
            return False
        return True

    def finish(self, exit_name, error=None):
        self.steps = []
        if self.timer:
            GLib.source_remove(self.timer)
            self.timer = 0
        self.phase = "finished"
        self.status("finished")
        if error:
            self.emit("ErrorCode", "(us)", ERROR[error[0]], error[1])
        self.emit("Finished", "(uu)", EXIT[exit_name], int((time.monotonic() - self.started) * 1000))
        self.daemon.list_changed()
        # The real daemon destroys a finished transaction a few seconds later.
        GLib.timeout_add(500, self.destroy)

    def destroy(self):
        self.emit("Destroy", None)
        self.daemon.bus.unregister_object(self.reg)
        self.daemon.transactions.pop(self.path, None)
        return False

    def resolve(self, filters, names):
        self.phase = "running"
        installed = installed_names()
        found = []
        for name in names:
            if name not in CATALOGUE:
                continue  # the real daemon resolves an unknown name to nothing
            summary, versions = CATALOGUE[name]
            if name in installed:
                version, arch, data = newest(versions)
                if not filters & FILTER_NOT_INSTALLED:
                    found.append((INFO["installed"], package_id(name, version, arch, "manual:" + data), summary))
                continue
            if filters & FILTER_INSTALLED:
                continue
            for version, arch, data in ([newest(versions)] if filters & FILTER_NEWEST else versions):
                found.append((INFO["available"], package_id(name, version, arch, data), summary))

        def results():
            self.status("query")
            if "supports-plural-signals=true" in self.hints:
                self.emit("Packages", "(a(uss))", found)
            else:
                for item in found:
                    self.emit("Package", "(uss)", *item)

        self.run([lambda: self.status("setup"), lambda: self.status("loading-cache"),
                  lambda: self.percentage(0), lambda: self.percentage(93), lambda: self.percentage(100),
                  results, lambda: self.finish("success")])

    def install(self, flags, ids):
        def after_auth():
            if take_flag("packagekit-refuse-auth") is not None:
                return self.finish("failed", ("not-authorized", NOT_AUTHORIZED))
            self.phase = "running"
            known = {package_id(n, *v): n for n, (_, vs) in CATALOGUE.items() for v in vs}
            unknown = [i for i in ids if i not in known]
            if unknown:
                return self.finish("failed", ("package-not-found", "Couldn't find package %s" % unknown[0]))
            names = [known[i] for i in ids]
            if all(n in installed_names() for n in names):
                return self.finish("failed", ("all-packages-already-installed",
                                              "The packages are already all installed"))
            failure = take_flag("packagekit-error")
            steps = [lambda: self.status("wait"), lambda: self.status("setup"),
                     lambda: self.status("loading-cache"), lambda: self.status("dep-resolve"),
                     lambda: self.status("download")]
            for n, value in enumerate((10, 25, 40)):
                steps.append(lambda value=value: self.percentage(value))
                if n < len(ids):
                    steps.append(lambda i=ids[n]: self.emit("Package", "(uss)", INFO["downloading"], i,
                                                            CATALOGUE[known[i]][0]))
            if failure:
                code, _, details = failure.partition(" ")
                steps.append(lambda: self.finish("failed", (code, details)))
                return self.run(steps)
            steps.append(lambda: self.status("install"))
            for value in (60, 80):
                steps.append(lambda value=value: self.percentage(value))
            for i in ids:
                steps.append(lambda i=i: self.emit("Package", "(uss)", INFO["installing"], i, CATALOGUE[known[i]][0]))
            steps.append(lambda: self.done_installing(names))
            steps.append(lambda: self.percentage(100))
            for i in ids:
                steps.append(lambda i=i: self.emit("Package", "(uss)", INFO["finished"], i, CATALOGUE[known[i]][0]))
            steps.append(lambda: self.finish("success"))
            self.run(steps)

        # The password prompt: answered (or refused) a moment later.
        self.run([after_auth])

    def done_installing(self, names):
        path = state_file("packagekit-installed")
        if path:
            with open(path, "a", encoding="utf-8") as f:
                for n in names:
                    f.write(n + "\n")
        target = os.environ.get("FAKE_PACKAGEKIT_BIN")
        fakes = os.environ.get("VELARTO_FAKES")
        if target and fakes:
            for n in names:
                for tool in TOOLS.get(n, []):
                    dest = os.path.join(target, tool)
                    shutil.copyfile(os.path.join(fakes, "bin", tool), dest)
                    os.chmod(dest, 0o755)

    def cancel(self, invocation):
        if self.phase == "finished" or self.phase == "new":
            return invocation.return_dbus_error("org.freedesktop.PackageKit.Transaction.NotRunning",
                                                "cannot cancel a transaction that is not running")
        invocation.return_value(None)
        if self.phase == "waiting-for-auth":
            return self.finish("failed", ("not-authorized", AUTH_CANCELLED))
        self.status("cancel")
        self.finish("cancelled")


class Daemon:
    def __init__(self, bus):
        self.bus = bus
        self.transactions = {}
        props = {"VersionMajor": GLib.Variant("u", 1), "VersionMinor": GLib.Variant("u", 2),
                 "VersionMicro": GLib.Variant("u", 6), "BackendName": GLib.Variant("s", "apt"),
                 "BackendDescription": GLib.Variant("s", "APT"),
                 "BackendAuthor": GLib.Variant("s", "Daniel Nicoletti <dantti12@gmail.com>, "
                                                    "Matthias Klumpp <mak@debian.org>"),
                 "Roles": GLib.Variant("t", 0), "Groups": GLib.Variant("t", 0), "Filters": GLib.Variant("t", 0),
                 "MimeTypes": GLib.Variant("as", ["application/vnd.debian.binary-package", "application/x-deb"]),
                 "Locked": GLib.Variant("b", False), "NetworkState": GLib.Variant("u", 2),
                 "DistroId": GLib.Variant("s", "debian;12;x86_64")}
        bus.register_object(MANAGER_PATH, NODE.lookup_interface(MANAGER), self.on_call,
                            lambda *a: props[a[-1]], None)

    def list_changed(self):
        running = [p for p, t in self.transactions.items() if t.phase != "finished"]
        self.bus.emit_signal(None, MANAGER_PATH, MANAGER, "TransactionListChanged", GLib.Variant("(as)", (running,)))

    def on_call(self, conn, sender, path, iface, method, params, invocation):
        if method == "CreateTransaction":
            log("CreateTransaction")
            t = Transaction(self, sender)
            self.transactions[t.path] = t
            return invocation.return_value(GLib.Variant("(o)", (t.path,)))
        if method == "GetTransactionList":
            return invocation.return_value(GLib.Variant("(ao)", ([p for p in self.transactions],)))
        if method == "GetDaemonState":
            return invocation.return_value(GLib.Variant("(s)", ("fake-packagekit",)))
        invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)


def main():
    check_against_real()
    loop = GLib.MainLoop()
    address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SYSTEM, None)
    bus = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    bus.set_exit_on_close(False)
    bus.connect("closed", lambda *a: loop.quit())
    Daemon(bus)
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                          GLib.Variant("(su)", (SERVICE, 4)), GLib.VariantType("(u)"), 0, -1, None)
    if reply.unpack()[0] != 1:
        sys.exit("fake-packagekit: could not own " + SERVICE)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    loop.run()


if __name__ == "__main__":
    main()
