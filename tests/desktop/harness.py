"""The host under a private X server and D-Bus session, seen the way a clerk sees it.

A Session starts Xvfb, a session bus with the accessibility bus behind it and the host on a
fresh demo workspace, and stops all of them on every way out. Keys and clicks go through the
X server (XTest, by xdotool); what the host shows is read back through its accessibility tree
(Qt's AT-SPI bridge) and the server rows from the demo workspace's embedded server file.
"""

import ctypes
import os
import random
import re
import shutil
import signal
import sqlite3
import subprocess
import tempfile
import time

DEFAULT_DEADLINE = 60.0  # seconds: a loaded two-core machine must stay steady
POLL = 0.15

# Roles of the top-level windows a message box or a progress window shows as.
DIALOG_ROLES = {"alert", "dialog"}
# Subtrees a search for controls never needs: the menus and the drop-down lists.
PRUNED_ROLES = {"menu bar", "popup menu", "list", "scroll bar", "table"}
CONTROL_ROLES = {"text", "combo box", "spin button", "push button", "check box", "table",
                 "password text", "radio button", "date editor"}


class StepFailure(Exception):
    """What a step expected and what it found."""


class Unavailable(Exception):
    """The case needs something this machine does not offer (a PostgreSQL test server)."""


class HostEnded(StepFailure):
    """The host is gone: nothing a step waits for can come any more."""


def _prefer_our_children():
    # Services the session bus starts (the accessibility bus and its registry) outlive their
    # parent when the bus stops; as subreaper this process collects them.
    try:
        ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
    except OSError:
        pass


def wait_for(what, probe, deadline=DEFAULT_DEADLINE):
    """Polls probe() until it returns something other than None; its last 'seen' text explains a timeout."""
    end = time.monotonic() + deadline
    last = None
    while True:
        try:
            result, last = probe()
        except HostEnded:
            raise
        except StepFailure as e:  # a window not shown yet (or no longer): look again
            result, last = None, str(e)
        except Exception as e:  # an object that went away while it was read: look again
            result, last = None, f"(reading failed: {e})"
        if result is not None:
            return result
        if time.monotonic() > end:
            raise StepFailure(f"expected {what}\n  found {last}")
        time.sleep(POLL)


class Node:
    """One accessible object, read once: role, name, text, states and screen extents."""

    def __init__(self, acc):
        import pyatspi
        self.acc = acc
        self.role = acc.getRoleName()
        self.name = acc.name or ""
        self.path = acc.path
        st = acc.getState()
        self.showing = st.contains(pyatspi.STATE_SHOWING)
        self.focused = st.contains(pyatspi.STATE_FOCUSED)
        self.focusable = st.contains(pyatspi.STATE_FOCUSABLE)
        self.enabled = st.contains(pyatspi.STATE_ENABLED)
        try:
            self.text = acc.queryText().getText(0, -1)
        except NotImplementedError:
            self.text = None
        try:
            e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            self.box = (e.x, e.y, e.width, e.height)
        except NotImplementedError:
            self.box = (0, 0, 0, 0)

    def centre(self):
        x, y, w, h = self.box
        return x + w // 2, y + h // 2

    def __repr__(self):
        text = "" if self.text is None else f" text={self.text!r}"
        return f"[{self.role}] {self.name!r}{text}"


SCHEMA_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "host", "schema")


class ClerkServer:
    """A shared PostgreSQL server as its owner sets one up, in a schema of its own on the test
    server that KV_PG_TEST names (`eval "$(scripts/pg-test-server start)"`): the owner's command
    with the three scripts, the demo seeded by the host under the owner's login, and the demo's two
    clerks added with logins of their own. Everything goes again when the case ends."""

    CLERKS = {"site": ("王建国", "0210101", "上海浦东新区"), "center": ("李振华", "0219102", "上海分拨中心")}

    def __init__(self, host_bin, folder, log):
        self.owner = os.environ.get("KV_PG_TEST", "").strip()
        if not self.owner:
            raise Unavailable("no PostgreSQL test server: KV_PG_TEST is not set "
                              "(eval \"$(scripts/pg-test-server start)\")")
        self.host_bin = host_bin
        self.folder = folder
        self.log = log
        self.schema = f"kvd_{os.getpid()}_{random.randrange(10**6)}"
        self.logins = {}
        self.passwords = {}
        self.made = False

    def conninfo(self, user=None):
        parts = [p for p in self.owner.split() if not (user and p.startswith("user="))]
        if user:
            parts.append(f"user={user}")
        return " ".join(parts) + f" options='-csearch_path={self.schema}'"

    def psql(self, sql, *files):
        argv = ["psql", "-X", "-q", "-A", "-t", "-F", "\x1f", "-v", "ON_ERROR_STOP=1", self.conninfo()]
        argv += ["-c", sql] if sql else [a for f in files for a in ("-f", f)]
        r = subprocess.run(argv, capture_output=True, text=True)
        if r.returncode != 0:
            raise StepFailure(f"psql as the owner failed: {r.stderr.strip()}")
        return [tuple(line.split("\x1f")) for line in r.stdout.splitlines() if line]

    # What a step reads and writes on the server, as the schema's owner.
    def rows(self, sql):
        return self.psql(sql)

    def execute(self, sql):
        self.psql(sql)

    def set_up(self):
        self.psql(f"create schema {self.schema}")
        self.made = True
        # The owner's whole set-up, as README gives it.
        self.psql(None, *(os.path.join(SCHEMA_DIR, f) for f in
                         ("server_schema_pg.sql", "host_tables_pg.sql", "server_rights_pg.sql")))
        owner_ini = os.path.join(self.folder, "owner.ini")
        with open(owner_ini, "w", encoding="utf-8") as f:
            f.write(f"[Server]\nConnection={self.conninfo()}\n")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QT_ACCESSIBILITY="0",
                   KORVANE_WORKSTATION_DIR=os.path.join(self.folder, "owner-workstation"))
        r = subprocess.run([self.host_bin, "--demo", "--config", owner_ini, "--workdir",
                            os.path.join(self.folder, "owner-demo"), "--quit"],
                           env=env, stdout=self.log, stderr=subprocess.STDOUT, timeout=DEFAULT_DEADLINE)
        if r.returncode != 0:
            raise StepFailure(f"the owner's demo start ended with status {r.returncode} (see host-prepare.log)")
        for kind, (name, code, site) in self.CLERKS.items():
            login = f"{self.schema}_{kind}"
            password = "".join(random.choice("abcdefghijkmnpqrstuvwxyz23456789") for _ in range(24))
            self.psql(f"select kv_add_clerk('{login}', '{password}', '{name}', '{code}', '{site}')")
            self.logins[kind] = login
            self.passwords[kind] = password

    def clerk_settings(self, kind, path):
        """The settings file of a clerk's workstation: the server and the clerk's own login."""
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write(f"[Server]\nConnection={self.conninfo(self.logins[kind])}\nPassword={self.passwords[kind]}\n")

    def close(self):
        if not self.made:
            return
        statements = [f"drop schema if exists {self.schema} cascade"]
        statements += [f'drop role if exists "{login}"' for login in self.logins.values()]
        for sql in statements:
            try:
                self.psql(sql)
            except StepFailure:
                pass


class Session:
    """Xvfb, a session bus, the accessibility bus and the host, for one case."""

    def __init__(self, host, args, artifacts, screen="1600x1000x24", server_rows=(), clerk=None,
                 shared_server=None):
        self.host_bin = host
        self.args = list(args)
        self.artifacts = artifacts
        self.screen = screen
        self.server_fixture = list(server_rows)  # statements run on the workspace's server file
        # Two ways onto PostgreSQL instead of the workspace's file. A clerk's kind ("site",
        # "center"): the host runs as that clerk of a schema of its own on the test server
        # (ClerkServer, made when the session starts). A cluster of the case's own
        # (shared_server.SharedServer), which the case may stop, start and stall: the host runs
        # the demo on it under the cluster's test login, the database's owner.
        if clerk and shared_server:
            raise ValueError("a case runs as a clerk or on a cluster of its own, not both")
        self.clerk = clerk
        self.shared = shared_server
        self.procs = []  # (name, Popen), stopped in reverse order
        self.tmp = None
        self.env = None
        self.app = None
        self.dialog = None  # path of the message box the last step found

    # ------------------------------------------------------------------ life cycle

    def __enter__(self):
        _prefer_our_children()
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _spawn(self, name, argv, **kw):
        p = subprocess.Popen(argv, env=self.env, start_new_session=True, **kw)
        self.procs.append((name, p))
        return p

    def _start(self):
        self.tmp = tempfile.mkdtemp(prefix="kv-host-case-")
        runtime = os.path.join(self.tmp, "runtime")
        os.mkdir(runtime, 0o700)
        self.workspace = os.path.join(self.tmp, "demo")
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("DBUS_", "AT_SPI", "QT_", "KV_PG_")) and k != "PGPASSFILE"}
        env.update({
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(self.tmp, "config"),
            "XDG_DATA_HOME": os.path.join(self.tmp, "data"),
            "XDG_CACHE_HOME": os.path.join(self.tmp, "cache"),
            # The module's settings and staging file stay in the case's folder, never beside the
            # program (a build tree is writable, and two cases may run at once).
            "KORVANE_WORKSTATION_DIR": os.path.join(self.tmp, "workstation"),
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "LANG": os.environ.get("LANG", "C.UTF-8"),
        })
        self.env = env

        # The X server names its own free display and writes it to the pipe.
        rfd, wfd = os.pipe()
        self._spawn("Xvfb", ["Xvfb", "-displayfd", str(wfd), "-screen", "0", self.screen,
                             "-nolisten", "tcp", "-noreset"],
                    pass_fds=(wfd,), stdout=subprocess.DEVNULL, stderr=self._log("xvfb.log"))
        os.close(wfd)
        display = b""
        with os.fdopen(rfd, "rb") as r:
            while not display.endswith(b"\n"):
                chunk = r.read(1)
                if not chunk:
                    raise StepFailure("Xvfb ended before it named its display (see xvfb.log)")
                display += chunk
        env["DISPLAY"] = ":" + display.decode().strip()

        bus = self._spawn("dbus-daemon", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                          "--print-address=1"],
                          stdout=subprocess.PIPE, stderr=self._log("dbus.log"))
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
        if not env["DBUS_SESSION_BUS_ADDRESS"]:
            raise StepFailure("the session bus did not start (see dbus.log)")
        # pyatspi reads the bus addresses from the environment when it is first imported.
        os.environ.update({k: env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR")})
        import pyatspi
        self.pyatspi = pyatspi
        # Asking for the desktop starts the accessibility bus and its registry, so the host finds
        # them when it starts rather than some time later.
        wait_for("the accessibility registry", lambda: (pyatspi.Registry.getDesktop(0) or None, "no desktop"))

        if self.clerk:
            self.shared = ClerkServer(self.host_bin, self.tmp, self._log("host-prepare.log"))
            self.shared.set_up()
            settings = os.path.join(self.tmp, "clerk.ini")
            self.shared.clerk_settings(self.clerk, settings)
            argv = [self.host_bin, "--config", settings] + self.args
        else:
            if self.shared:
                self.args += ["--config", self._shared_settings()]
            if self.server_fixture:
                self._prepare_workspace()
            argv = [self.host_bin, "--workdir", self.workspace] + self.args
        self.host = self._spawn("korvane-host", argv, stdout=self._log("host.log"), stderr=subprocess.STDOUT,
                                cwd=self.tmp)
        self.app = wait_for("the host in the accessibility tree", self._find_app)
        self.main_window = wait_for("the host's main window on the X display", self._x_main_window)
        self.focus_main_window()

    def _shared_settings(self):
        """The host's settings naming the shared server, as its administrator writes them: the
        connection string in the file, the password in libpq's password file. The demo's clerk
        logs in under the cluster's test login (the database's owner), and the first start seeds
        the server, set up but without rows, with the demo workspace."""
        self.env["PGPASSFILE"] = self.shared.password_file
        path = os.path.join(self.tmp, "shared.ini")
        with open(path, "w", encoding="utf-8") as f:
            f.write(f"[Server]\nConnection={self.shared.connection}\n")
        return path

    def _prepare_workspace(self):
        """The demo workspace with rows of the case's own, written the way a DBA would.

        The host seeds a workspace only while its site list is empty: a first start without a
        window (offscreen, closing at once) creates the server file, the statements then go
        into it, and the real start keeps them."""
        demo = [a for a in self.args if a.startswith("--demo")][:1] or ["--demo"]
        env = dict(self.env, QT_QPA_PLATFORM="offscreen")
        env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        env["QT_ACCESSIBILITY"] = "0"
        with self._log("host-prepare.log") as log:
            try:
                r = subprocess.run([self.host_bin, "--workdir", self.workspace, *demo, "--quit"], env=env,
                                   cwd=self.tmp, stdout=log, stderr=subprocess.STDOUT, timeout=DEFAULT_DEADLINE)
            except subprocess.TimeoutExpired:
                raise StepFailure("the first start that creates the demo workspace did not end "
                                  "(see host-prepare.log)") from None
        db = os.path.join(self.workspace, "KorvaneServer.db")
        if r.returncode != 0 or not os.path.exists(db):
            raise StepFailure(f"the first start ended with status {r.returncode} and no server file "
                              "(see host-prepare.log)")
        con = sqlite3.connect(db, timeout=30)
        try:
            with con:
                for statement in self.server_fixture:
                    con.execute(statement)
        except sqlite3.Error as e:
            raise StepFailure(f"the fixture rows could not be written: {e}") from None
        finally:
            con.close()

    def _find_app(self):
        if self.host.poll() is not None:
            raise HostEnded(f"the host ended with status {self.host.returncode} (see host.log)")
        for app in self.pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "korvane-host":
                # Every read goes to the host: the library's cache would answer with old values.
                try:
                    from gi.repository import Atspi
                    app.set_cache_mask(Atspi.Cache.NONE)
                except Exception:
                    pass
                if app.childCount > 0:
                    return app, "found"
        return None, "no application named korvane-host"

    def _x_main_window(self):
        out = self.xdotool("search", "--onlyvisible", "--name", "^Korvane ", check=False)
        ids = out.split()
        return (ids[0] if ids else None), "no visible window titled 'Korvane …'"

    def close(self):
        for name, p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for name, p in reversed(self.procs):
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()
            if p.stdout:
                p.stdout.close()
        self.procs.clear()
        # The clerks' schema is the session's own; a cluster of the case's own is its case's.
        if self.clerk and self.shared:
            self.shared.close()
        # The accessibility bus launcher and registry, orphaned when the session bus stopped.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                pid, _ = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                break
            if pid == 0:
                time.sleep(0.1)
        if self.tmp and not os.environ.get("KV_KEEP_CASE_DIR"):
            shutil.rmtree(self.tmp, ignore_errors=True)

    def _log(self, name):
        os.makedirs(self.artifacts, exist_ok=True)
        return open(os.path.join(self.artifacts, name), "ab")

    # ------------------------------------------------------------------ input

    def xdotool(self, *args, check=True):
        r = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True)
        if check and r.returncode != 0:
            raise StepFailure(f"xdotool {' '.join(args)} failed: {r.stderr.strip()}")
        return r.stdout

    def focus_main_window(self):
        # No window manager: the keyboard focus is given to the main window by hand.
        self.xdotool("windowfocus", "--sync", self.main_window)

    def x_focus(self):
        """The X window holding the input focus, by title (what a window manager would have activated)."""
        wid = self.xdotool("getwindowfocus", "-f", check=False).strip()
        if not wid:
            return "none"
        name = self.xdotool("getwindowname", wid, check=False).strip()
        root = self.xdotool("search", "--maxdepth", "0", "--name", "", check=False).split()
        if wid in root or not name:
            return f"window {wid} (the root window: no window of the host is active)"
        return f"window {wid} {name!r}"

    # When the last key or click reached the X server: what a request the host sends for it is
    # timed from.
    last_input = 0.0

    def key(self, *keys):
        self.xdotool("key", "--delay", "60", *keys)
        self.last_input = time.monotonic()

    def type_text(self, text):
        self.xdotool("type", "--delay", "60", text)
        self.last_input = time.monotonic()

    def click(self, x, y, button=1):
        self.xdotool("mousemove", "--sync", str(x), str(y), "click", str(button))
        self.last_input = time.monotonic()

    # ------------------------------------------------------------------ reading the tree

    def windows(self):
        return [c for c in self.app if c is not None]

    def walk(self, acc, prune=PRUNED_ROLES):
        """Every node below acc, menus and lists left out."""
        out = []
        stack = [acc]
        while stack:
            a = stack.pop()
            for c in a:
                if c is None:
                    continue
                n = Node(c)
                out.append(n)
                if n.role not in prune:
                    stack.append(c)
        return out

    def dialogs(self):
        """The message boxes and dialogs the host shows now: (node, its texts)."""
        found = []
        for w in self.windows():
            n = Node(w)
            if n.role in DIALOG_ROLES and n.showing:
                texts = [x.name for x in self.walk(w) if x.role == "label" and x.name]
                found.append((n, texts))
        return found

    def main_frame(self):
        frames = [w for w in self.windows() if w.getRoleName() == "frame"]
        # The progress window is a frame of its own beside the main window while it is shown.
        for w in frames:
            if (w.name or "").startswith("Korvane"):
                return w
        if frames:
            return frames[0]
        raise StepFailure("the host shows no main window")

    def top_window(self, title):
        """A window of the host other than the main one (the progress window), by its title."""
        for w in self.windows():
            n = Node(w)
            if n.name == title and n.showing:
                return n
        return None

    def status_texts(self):
        """The texts of the main window's status bar (the login line, the clock).

        The bar is looked up once and its labels read by name alone: while the host waits for its
        server it answers the tree only between its waits, and a reading has to stay short."""
        bar = getattr(self, "_status_bar", None)
        if bar is not None:
            try:
                return [c.name for c in bar if c is not None and c.name]
            except Exception:
                self._status_bar = None
        bars = [c for c in self.main_frame() if c is not None and c.getRoleName() == "status bar"]
        if not bars:
            raise StepFailure("the main window has no status bar")
        self._status_bar = bars[0]
        return [c.name for c in bars[0] if c is not None and c.name]

    def active_subwindow(self):
        """The MDI window a clerk works in: the focused one, else the first shown."""
        frames = [n for n in self.walk(self.main_frame()) if n.role == "frame" and n.showing]
        for f in frames:
            if f.focused:
                return f
        if not frames:
            raise StepFailure("the host shows no work window")
        return frames[0]

    def focused(self):
        """The control that has the keyboard focus, or None."""
        for w in self.windows():
            nodes = [n for n in self.walk(w) if n.focused and n.role not in ("frame", "table cell", "panel", "filler")]
            if nodes:
                return nodes[-1]
        return None

    def grid_has_focus(self):
        """Whether the keys go to a grid: the work window is active and no other control has
        the focus, but a cell does (a cell keeps its focused state in an inactive window too)."""
        try:
            window = self.active_subwindow()
        except StepFailure:
            return False
        return window.focused and any(n.focused for n in self.walk(window.acc, prune=PRUNED_ROLES - {"table"})
                                      if n.role == "table cell")

    def caption_of(self, node, nodes):
        """The label a clerk reads beside a control: the nearest one on its left, on its row."""
        x, y, w, h = node.box
        best = None
        for n in nodes:
            if n.role != "label" or not n.showing or not n.name:
                continue
            lx, ly, lw, lh = n.box
            if lx + lw <= x + 2 and ly < y + h and y < ly + lh:
                if best is None or lx > best.box[0]:
                    best = n
        return best.name if best else None

    def describe(self, node, nodes=None):
        if node is None:
            return "no control of the host has the keyboard focus"
        nodes = nodes if nodes is not None else self.walk(self.active_subwindow().acc)
        cap = self.caption_of(node, nodes)
        return (f"the box captioned {cap!r} " if cap else "") + repr(node)

    def locate(self, spec, within=None):
        """A control by what a clerk sees: the caption beside it ('重量'), or 'button:批量录帐',
        'check:按单号查询', 'below:按单号查询' (the box under that one), 'table:', 'tab:派件网点汇总'
        (a page of the window), 'tool:保存' (the host's tool bar)."""
        kind, _, name = spec.partition(":") if ":" in spec else ("caption", "", spec)
        if kind == "tool":  # the host's tool bar, above the work windows
            bars = [c for c in self.main_frame() if c is not None and c.getRoleName() == "tool bar"]
            hits = [n for bar in bars for n in self.walk(bar) if n.role == "push button" and n.name == name]
            return (hits[0] if hits else None), f"no tool button {name!r}"
        root = within or self.active_subwindow().acc
        nodes = [n for n in self.walk(root) if n.showing]
        if kind == "button":
            hits = [n for n in nodes if n.role == "push button" and n.name == name]
        elif kind == "check":
            hits = [n for n in nodes if n.role == "check box" and n.name == name]
        elif kind == "table":  # the work window's grid: the largest shown (a totals strip is a table too)
            hits = sorted((n for n in nodes if n.role == "table"), key=lambda n: -n.box[2] * n.box[3])
        elif kind == "tab":
            hits = [n for n in nodes if n.role == "page tab" and n.name == name]
        elif kind == "below":
            anchor = [n for n in nodes if n.name == name]
            if not anchor:
                return None, f"nothing named {name!r} in {self._names(nodes)}"
            ax, ay, aw, ah = anchor[0].box
            hits = sorted((n for n in nodes if n.role in CONTROL_ROLES and n.box[1] >= ay + ah - 2
                           and n.box[0] < ax + aw and ax < n.box[0] + n.box[2]),
                          key=lambda n: n.box[1])
        else:
            labels = [n for n in nodes if n.role == "label" and n.name == name]
            if not labels:
                return None, f"no label {name!r} among {self._names(nodes)}"
            lx, ly, lw, lh = labels[0].box
            hits = sorted((n for n in nodes if n.role in CONTROL_ROLES and n.box[0] >= lx + lw - 2
                           and n.box[1] < ly + lh and ly < n.box[1] + n.box[3]),
                          key=lambda n: n.box[0])
        return (hits[0] if hits else None), f"no control for {spec!r}"

    @staticmethod
    def _names(nodes):
        return sorted({n.name for n in nodes if n.role == "label" and n.name})

    def table_rows(self, table):
        """The grid's rows as lists of cell texts, as far as the tree exposes them."""
        t = table.acc.queryTable()
        rows = []
        for r in range(t.nRows):
            rows.append([(t.getAccessibleAt(r, c).name or "") for c in range(t.nColumns)])
        return rows

    def table_headers(self, table):
        t = table.acc.queryTable()
        return [(t.getColumnHeader(c).name if t.getColumnHeader(c) else "") for c in range(t.nColumns)]

    # ------------------------------------------------------------------ evidence

    def dump_tree(self, path):
        lines = []

        def walk(a, depth):
            for c in a:
                if c is None:
                    continue
                try:
                    n = Node(c)
                    flags = ("F" if n.focused else "-") + ("s" if n.showing else "-")
                    lines.append(f"{'  ' * depth}{flags} {n!r} at {n.box}")
                    if n.role not in ("popup menu",):
                        walk(c, depth + 1)
                except Exception as e:
                    lines.append(f"{'  ' * depth}(unreadable: {e})")

        try:
            walk(self.app, 0)
        except Exception as e:
            lines.append(f"(tree unreadable: {e})")
        lines.append(f"X input focus: {self.x_focus()}")
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")

    def window_icons(self):
        """The icons the main window's X window carries (_NET_WM_ICON): (width, height, ARGB pixels)."""
        r = subprocess.run(["xprop", "-id", self.main_window, "-notype", "-f", "_NET_WM_ICON", "32c", " $0+",
                            "_NET_WM_ICON"], env=self.env, capture_output=True, text=True)
        values = [int(v) for v in re.findall(r"\d+", r.stdout.partition(" ")[2])]
        icons = []
        while len(values) >= 2:
            w, h = values[0], values[1]
            pixels = values[2:2 + w * h]
            if w <= 0 or h <= 0 or len(pixels) < w * h:
                break
            icons.append((w, h, pixels))
            values = values[2 + w * h:]
        return icons

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, capture_output=True)

    # ------------------------------------------------------------------ the server

    def server_execute(self, sql):
        """Another workstation's save: the statement runs on the demo server and commits (on a
        PostgreSQL server as its owner)."""
        if self.shared:
            self.shared.execute(sql)
            return
        db = os.path.join(self.workspace, "KorvaneServer.db")
        con = sqlite3.connect(db, timeout=30)
        try:
            con.execute(sql)
            con.commit()
        finally:
            con.close()

    def server_rows(self, sql):
        """The rows the demo server holds: typed values from the workspace's file, texts (as psql
        shows them) from a PostgreSQL server, as its owner reads them."""
        if self.shared:
            return self.shared.rows(sql)
        db = os.path.join(self.workspace, "KorvaneServer.db")
        con = sqlite3.connect(f"file:{db}?mode=ro", uri=True, timeout=30)
        try:
            return [tuple(r) for r in con.execute(sql)]
        finally:
            con.close()


def squeeze(text):
    return re.sub(r"\s+", " ", text or "").strip()
