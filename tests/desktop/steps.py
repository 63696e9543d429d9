"""The step interpreter: runs a case's table of steps against a Session.

Every expectation waits for what it names (a message box with this text, the focus on this
box, these rows) until the deadline; nothing waits for a fixed time.
"""

import os
import re
import threading
import time

from harness import DEFAULT_DEADLINE, Node, StepFailure, squeeze, wait_for

# A clerk reads Chinese: a run of four or more Latin letters in a message is English reaching
# them (a waybill number or "85kg" typed by the clerk has fewer).
ENGLISH = re.compile(r"[A-Za-z]{4,}")
# The progress window's line while a request waits for the server.
WAITING = re.compile(r"正在等待服务器应答，已等待 \d+ 秒……")


def _matches(expected, seen):
    if isinstance(expected, re.Pattern):
        return expected.search(seen) is not None
    return squeeze(expected) == squeeze(seen)


class WindowWatch:
    """A thread that notes when a window of a title first shows on the X display."""

    def __init__(self, session, title, deadline=DEFAULT_DEADLINE):
        self.title = title
        self.shown = None
        self._found = threading.Event()
        self._stop = threading.Event()
        pattern = "^" + re.escape(title) + "$"

        def watch():
            end = time.monotonic() + deadline
            while not self._stop.is_set() and time.monotonic() < end:
                if session.xdotool("search", "--onlyvisible", "--name", pattern, check=False).split():
                    self.shown = time.monotonic()
                    break
                time.sleep(0.05)
            self._found.set()

        self._thread = threading.Thread(target=watch, daemon=True)
        self._thread.start()

    def wait(self, until):
        """When the window showed (time.monotonic()), once it did or `until` has passed; None if not yet."""
        self._found.wait(max(0.0, until - time.monotonic()))
        return self.shown


class Runner:
    def __init__(self, session, log=print):
        self.s = session
        self.log = log

    def run(self, steps):
        began = time.monotonic()
        for number, step in enumerate(steps, 1):
            op, *args = step
            self.log(f"  step {number} ({time.monotonic() - began:.1f} s): {op} {', '.join(repr(a) for a in args)}")
            handler = getattr(self, "do_" + op, None)
            if handler is None:
                raise StepFailure(f"step {number}: no such step {op!r}")
            try:
                handler(*args)
            except StepFailure as e:
                raise StepFailure(f"step {number} {step!r}:\n  {e}\n  {self._situation()}") from None

    def _situation(self):
        """What else a reader of a failure needs: the boxes open and where the keys go."""
        try:
            boxes = "; ".join(f"{n.name!r} saying {t}" for n, t in self.s.dialogs()) or "none"
            return f"message boxes open: {boxes}; X input focus: {self.s.x_focus()}"
        except Exception as e:
            return f"(the host could not be read: {e})"

    # ------------------------------------------------------------------ keyboard and mouse

    def do_key(self, *keys):
        self.s.key(*keys)

    def do_type(self, text):
        """Types into the focused box and waits until the box ends with what was typed."""
        self.s.type_text(text)

        def probe():
            f = self.s.focused()
            if f is None and self.s.grid_has_focus():
                # The grid's cell editor is not in the tree: a later step reads the cell.
                return True, "typed into the grid"
            if f is None:
                return None, f"no control has the keyboard focus (X input focus: {self.s.x_focus()})"
            if f.text is not None and f.text.endswith(text):
                return f, "typed"
            return None, f"{self.s.describe(f)}"

        wait_for(f"the focused box to read back {text!r}", probe)

    def do_click(self, spec, button=1):
        node = wait_for(f"a control {spec!r} to click", lambda: self.s.locate(spec))
        self.s.click(*node.centre(), button=button)

    def do_click_cell(self, row, column, button=1):
        """A click on a grid cell; the row counts from 0, the column by its title."""
        def probe():
            table, why = self.s.locate("table:")
            if table is None:
                return None, why
            headers = self.s.table_headers(table)
            if column not in headers:
                return None, f"columns {headers}"
            t = table.acc.queryTable()
            if row >= t.nRows:
                return None, f"{t.nRows} rows"
            cell = t.getAccessibleAt(row, headers.index(column))
            e = cell.queryComponent().getExtents(self.s.pyatspi.DESKTOP_COORDS)
            if e.width <= 0:
                return None, "the cell is not shown"
            return (e.x + e.width // 2, e.y + e.height // 2), "found"

        self.s.click(*wait_for(f"row {row} column {column!r} of the grid", probe), button=button)

    def do_menu(self, menu, item):
        """A command of the main window's menu bar, clicked as a clerk does: the menu, then the item."""
        def title(n):
            return re.sub(r"\(&?.\)(\.\.\.)?$", "", n.name)

        def in_bar():
            bars = [c for c in self.s.main_frame() if c is not None and c.getRoleName() == "menu bar"]
            hits = [n for bar in bars for n in self.s.walk(bar, prune=set()) if title(n) == menu and n.showing]
            return (hits[0] if hits else None), f"no menu {menu!r} in the menu bar"

        self.s.click(*wait_for(f"the menu {menu!r}", in_bar).centre())

        def in_menu():
            # The open menu hangs below its title in the tree.
            bar_item, _ = in_bar()
            popups = [n for n in self.s.walk(bar_item.acc, prune=set()) if n.role == "popup menu" and n.showing]
            hits = [n for p in popups for n in self.s.walk(p.acc, prune=set())
                    if n.role == "menu item" and title(n) == item and n.showing and n.enabled]
            return (hits[0] if hits else None), f"no item {item!r} in the open menu"

        self.s.click(*wait_for(f"the item {item!r} of the menu {menu!r}", in_menu).centre())

    def do_click_cell_of(self, key_column, key, column):
        """A click on the cell of `column` in the grid row whose `key_column` reads `key`."""
        def probe():
            table, why = self.s.locate("table:")
            if table is None:
                return None, why
            headers = self.s.table_headers(table)
            if key_column not in headers or column not in headers:
                return None, f"columns {headers}"
            rows = self.s.table_rows(table)
            at = [i for i, r in enumerate(rows) if r[headers.index(key_column)] == key]
            if not at:
                return None, f"rows {rows}"
            return at[0], "found"

        self.do_click_cell(wait_for(f"the row of {key!r} in the grid", probe), column)

    def do_focus_main_window(self):
        """What a window manager does when a message box closes: the main window is active again."""
        self.s.focus_main_window()

    # ------------------------------------------------------------------ message boxes

    def do_expect_dialog(self, text, caption=None):
        """A message box with this text (and caption) is shown; it becomes the current one."""
        def probe():
            shown = self.s.dialogs()
            for node, texts in shown:
                if any(_matches(text, t) for t in texts) and (caption is None or _matches(caption, node.name)):
                    return node, "found"
            return None, "; ".join(f"box {n.name!r} saying {t}" for n, t in shown) or "no message box"

        node = wait_for(f"a message box saying {text!r}" + (f" titled {caption!r}" if caption else ""), probe)
        self.s.dialog = node.path
        self.s.dialog_node = node

    def do_expect_dialog_text(self, text):
        """The current message box holds this text somewhere (its details included)."""
        def probe():
            for node, _ in self.s.dialogs():
                if node.path == self.s.dialog:
                    texts = [n.text or n.name for n in self.s.walk(node.acc) if n.showing and (n.text or n.name)]
                    if any(_matches(text, t) or (isinstance(text, str) and text in t) for t in texts):
                        return node, "found"
                    return None, f"texts {texts}"
            return None, "the message box is gone"

        wait_for(f"the message box to hold {text!r}", probe)

    def do_expect_plain_chinese(self):
        """The current message box speaks to the clerk in Chinese, under a caption of its own."""
        node = self.s.dialog_node
        texts = [t for n, t in self.s.dialogs() if n.path == self.s.dialog]
        words = ENGLISH.findall(" ".join(sum(texts, [])))
        if words or node.name == "korvane-host":
            raise StepFailure(f"expected a message in Chinese under a caption of the window\n"
                              f"  found caption {node.name!r}, text {texts}")

    def do_click_dialog_button(self, name):
        def probe():
            for node, _ in self.s.dialogs():
                if node.path == self.s.dialog:
                    for n in self.s.walk(node.acc):
                        if n.role == "push button" and n.name == name and n.showing:
                            return n, "found"
                    return None, f"buttons {[n.name for n in self.s.walk(node.acc) if n.role == 'push button']}"
            return None, "the message box is gone"

        self.s.click(*wait_for(f"a button {name!r} in the message box", probe).centre())

    def do_dismiss(self, key="Return"):
        """Answers the current message box with a key (or 'click:BUTTON') and waits until it has closed."""
        if self.s.dialog is None:
            raise StepFailure("no message box to answer")
        gone = self.s.dialog
        if key.startswith("click:"):
            self.do_click_dialog_button(key[len("click:"):])
        else:
            self.s.key(key)

        def probe():
            open_ = [n.path for n, _ in self.s.dialogs()]
            return (True if gone not in open_ else None), f"the box is still open ({self.s.dialog_node.name!r})"

        wait_for("the message box to close", probe)
        self.s.dialog = None

    def do_expect_no_dialog(self):
        """Right after a box closed: no further message box came up in its place."""
        shown = self.s.dialogs()
        if shown:
            raise StepFailure("expected no further message box\n  found " +
                              "; ".join(f"box {n.name!r} saying {t}" for n, t in shown))

    # ------------------------------------------------------------------ what the window shows

    def do_expect_focus(self, spec):
        """The keyboard focus is on the control a clerk knows by this caption."""
        def probe():
            f = self.s.focused()
            if f is None:
                return None, f"no control of the host has the keyboard focus (X input focus: {self.s.x_focus()})"
            want, why = self.s.locate(spec)
            if want is None:
                return None, why
            if f.path == want.path or self._inside(f, want):
                return f, "found"
            return None, self.s.describe(f)

        wait_for(f"the focus on {spec!r}", probe)

    @staticmethod
    def _inside(node, container):
        a = node.acc
        for _ in range(4):
            a = a.parent
            if a is None:
                return False
            if a.path == container.path:
                return True
        return False

    def do_expect_text(self, spec, text):
        def probe():
            node, why = self.s.locate(spec)
            if node is None:
                return None, why
            return (node if _matches(text, node.text or "") else None), repr(node)

        wait_for(f"{spec!r} to read {text!r}", probe)

    def do_expect_rows(self, columns, rows, ordered=True):
        """The grid of the work window shows these rows (the given columns, blank rows left out;
        in any order when the window sets none)."""
        want = [list(r) for r in rows]
        arrange = (lambda r: r) if ordered else sorted

        def probe():
            table, why = self.s.locate("table:")
            if table is None:
                return None, why
            headers = self.s.table_headers(table)
            missing = [c for c in columns if c not in headers]
            if missing:
                return None, f"no columns {missing} among {headers}"
            seen = [[r[headers.index(c)] for c in columns] for r in self.s.table_rows(table)]
            seen = [r for r in seen if any(v.strip() for v in r)]
            return (True if arrange(seen) == arrange(want) else None), f"rows {seen}"

        wait_for(f"grid rows {want} in columns {list(columns)}", probe)

    # ------------------------------------------------------------------ the menus

    def do_expect_menu(self, title, items):
        """The host's menu of that title, opened as a clerk opens it, offers exactly these items."""
        want = list(items)
        bar = wait_for("the host's menu bar", lambda: (next(
            (c for c in self.s.main_frame() if c is not None and c.getRoleName() == "menu bar"), None), "no menu bar"))

        def entry():
            for c in bar:
                if c is not None and (c.name or "").startswith(title):
                    return c, "found"
            return None, f"no menu {title!r} among {[c.name for c in bar if c is not None]}"

        menu = wait_for(f"the menu {title!r}", entry)
        self.s.click(*Node(menu).centre())

        def probe():
            seen = []
            for popup in (c for c in menu if c is not None and c.getRoleName() == "popup menu"):
                for item in popup:
                    n = Node(item) if item is not None else None
                    if n and n.showing and n.role != "separator" and n.name:
                        seen.append(n.name)
            return (True if seen == want else None), f"{seen}"

        try:
            wait_for(f"the menu {title!r} to offer {want}", probe)
        finally:
            self.s.key("Escape")

    # ------------------------------------------------------------------ the server

    def do_server_change(self, sql):
        """Another workstation saves in between: the statement runs on the demo server."""
        self.s.server_execute(sql)

    def do_expect_server(self, sql, rows):
        """The demo server's file holds these rows (as the sqlite3 shell would list them)."""
        want = [tuple(r) for r in rows]

        def probe():
            seen = self.s.server_rows(sql)
            return (True if seen == want else None), f"{seen}"

        wait_for(f"the server to hold {want} for {sql!r}", probe)

    # ------------------------------------------------------------------ the grid

    def _grid(self):
        table, why = self.s.locate("table:")
        if table is None:
            raise StepFailure(why)
        return table, table.acc.queryTable()

    def do_expect_row_count(self, count):
        """The grid holds this many rows, blank ones included (a new row left blank must go)."""
        def probe():
            _, t = self._grid()
            return (True if t.nRows == count else None), f"{t.nRows} rows: {self.s.table_rows(self._grid()[0])}"

        wait_for(f"{count} rows in the grid", probe)

    def do_expect_current_row(self, row):
        """The grid marks this row (counted from 0) as the current one: the row whose cells the
        tree reports selected or focused is the row the marker stands on."""
        pyatspi = self.s.pyatspi

        def probe():
            _, t = self._grid()
            marked = []
            for r in range(t.nRows):
                for c in range(t.nColumns):
                    st = t.getAccessibleAt(r, c).getState()
                    if st.contains(pyatspi.STATE_SELECTED) or st.contains(pyatspi.STATE_FOCUSED):
                        marked.append(r)
                        break
            return (True if marked == [row] else None), f"rows marked {marked} of {t.nRows}"

        wait_for(f"the grid's current row to be row {row}", probe)

    def do_expect_cell_fits(self, column, sample):
        """Row 0 of this column is wide enough for its whole text.

        A grid cell's accessible name is its full value whether the cell shows it whole or cut
        ("2026-12-1…"), so the name proves nothing; the widths do. The width the text needs is
        measured where the window shows a text of the same form whole: the box `sample` (a date
        box shows a date and time in the same font), whose text extents the tree gives. The cell
        must hold that width and the item view's margins (3 pixels a side)."""
        pyatspi = self.s.pyatspi

        def probe():
            table, t = self._grid()
            headers = self.s.table_headers(table)
            if column not in headers or t.nRows == 0:
                return None, f"columns {headers}, {t.nRows} rows"
            cell = t.getAccessibleAt(0, headers.index(column))
            width = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).width
            box, why = self.s.locate(sample)
            if box is None:
                return None, why
            text = box.acc.queryText()
            shown = text.getText(0, -1)
            if len(shown) != len(cell.name or "") or not shown:
                return None, f"the box {sample!r} reads {shown!r}, the cell {cell.name!r}: not texts of one form"
            needs = text.getRangeExtents(0, text.characterCount, pyatspi.DESKTOP_COORDS)[2]
            seen = f"the cell {cell.name!r} is {width} pixels wide; {shown!r} needs {needs} and 6 of margins"
            return (True if needs > 0 and width >= needs + 6 else None), seen

        wait_for(f"the column {column!r} wide enough for its whole text", probe)

    # ------------------------------------------------------------------ the main window

    def do_expect_window_icon(self, ground, mark):
        """The main window's X window carries an icon of its own: its largest picture is mostly
        the colour `ground` (#rrggbb) and shows `mark` somewhere (the toolkit's default has neither)."""
        want_ground, want_mark = int(ground[1:], 16), int(mark[1:], 16)

        def probe():
            icons = self.s.window_icons()
            if not icons:
                return None, "no _NET_WM_ICON on the main window"
            w, h, pixels = max(icons, key=lambda i: i[0] * i[1])
            opaque = [p & 0xFFFFFF for p in pixels if p >> 24 == 0xFF]
            counts = {}
            for p in opaque:
                counts[p] = counts.get(p, 0) + 1
            top = max(counts, key=counts.get) if counts else None
            seen = (f"{len(icons)} icons, the largest {w}x{h}, mostly "
                    f"{'#%06x' % top if top is not None else 'transparent'}, {counts.get(want_mark, 0)} pixels {mark}")
            return (True if top == want_ground and counts.get(want_mark, 0) > 0 else None), seen

        wait_for(f"the main window's icon on a {ground} ground with {mark} in it", probe)

    # ------------------------------------------------------------------ the host's line to a shared server

    def _shared(self):
        if self.s.shared is None:
            raise StepFailure("the case runs on no PostgreSQL server of its own (\"server\": \"postgres\")")
        return self.s.shared

    def do_server_stop(self):
        """The server goes away: a fast stop ends the host's session, new connections are refused."""
        self._shared().stop()

    def do_server_start(self):
        """The server comes back where it was, with its data."""
        self._shared().start()

    def do_server_stall(self):
        """The server takes the host's requests and answers none: the backends of the clerk's
        login are stopped (SIGSTOP) until server_let_go."""
        pids = self._shared().stall()
        self.log(f"    stalled backend(s) {pids}")

    def do_server_let_go(self):
        self._shared().let_go()

    def do_expect_status(self, word, deadline=DEFAULT_DEADLINE):
        """The status bar's login line says whether the host works online: 在线 or 脱机. The
        deadline is what the host's way to find it out takes (its probe while offline)."""
        def probe():
            texts = self.s.status_texts()
            login = [t for t in texts if t.startswith("操作员：")]
            if not login:
                return None, f"the status bar shows {texts}"
            return (True if squeeze(login[0]).endswith(word) else None), f"the login line reads {login[0]!r}"

        wait_for(f"the status bar to say {word!r}", probe, deadline)

    def do_expect_clock_ticking(self):
        """The status bar's server clock moves on (it never waits for the server)."""
        def clock():
            texts = [t for t in self.s.status_texts() if t.startswith("服务器时间：")]
            return (texts[0] if texts else None), f"the status bar shows {self.s.status_texts()}"

        first = wait_for("the server clock in the status bar", clock)
        # The clock is set every second; a few seconds leave room for a loaded machine.
        wait_for(f"the server clock to move on from {first!r}",
                 lambda: (lambda t: (t if t != first else None, f"it still reads {t!r}"))(clock()[0]), 5)

    def do_expect_keys_to_main_window(self):
        """The X input focus is the host's main window (a notice shown meanwhile did not take it)."""
        def probe():
            wid = self.s.xdotool("getwindowfocus", "-f", check=False).strip()
            return (True if wid == self.s.main_window else None), self.s.x_focus()

        wait_for("the keys to go to the main window", probe)

    def do_expect_dialog_gone(self, caption):
        """No message box titled caption is shown (any more)."""
        def probe():
            shown = [n.name for n, _ in self.s.dialogs()]
            return (True if caption not in shown else None), f"message boxes {shown}"

        wait_for(f"no message box titled {caption!r}", probe)

    # ------------------------------------------------------------------ waiting for the server

    def _wait_window(self, title):
        w = self.s.top_window(title)
        if w is None:
            return None, None, f"no window titled {title!r}"
        nodes = [n for n in self.s.walk(w.acc) if n.showing]
        return w, nodes, (f"window {title!r} with labels {[n.name for n in nodes if n.role == 'label']}, "
                          f"buttons {[n.name for n in nodes if n.role == 'push button']}")

    def do_watch_window(self, title):
        """From now on, notes when a window with this title first shows on the X display.

        The X server is asked, not the host: while the host waits for its server it answers the
        accessibility tree only between its waits, and a reading of the tree would come late."""
        self.watched = WindowWatch(self.s, title)

    def do_expect_wait_window(self, within):
        """The progress window 等待服务器 (watched by watch_window) showed at most `within` seconds
        after the key or click that sent the request, counting the seconds waited, with 取消."""
        since = self.s.last_input
        watch = getattr(self, "watched", None)
        if watch is None or watch.title != "等待服务器":
            raise StepFailure("no watch_window '等待服务器' before the request")
        shown = watch.wait(since + within)
        if shown is None:
            late = watch.wait(since + DEFAULT_DEADLINE)
            raise StepFailure(f"expected the progress window 等待服务器 within {within} s of the request\n  found " +
                              (f"it after {late - since:.1f} s" if late else
                               f"none after {time.monotonic() - since:.1f} s"))
        self.log(f"    the progress window showed {shown - since:.1f} s after the request")
        if shown - since > within:
            raise StepFailure(f"expected the progress window 等待服务器 within {within} s of the request\n"
                              f"  found it after {shown - since:.1f} s")

        def probe():
            w, nodes, seen = self._wait_window("等待服务器")
            if w is None:
                return None, seen
            counting = any(n.role == "label" and WAITING.fullmatch(n.name or "") for n in nodes)
            cancel = any(n.role == "push button" and n.name == "取消" for n in nodes)
            return (w if counting and cancel else None), seen

        wait_for("the progress window to count the seconds waited and offer 取消", probe)

    def do_click_in_window(self, title, button):
        """A click on a button of a window other than a message box (the progress window's 取消)."""
        def probe():
            w, nodes, seen = self._wait_window(title)
            hits = [n for n in nodes or () if n.role == "push button" and n.name == button]
            return (hits[0] if hits else None), seen

        self.s.click(*wait_for(f"a button {button!r} in the window {title!r}", probe).centre())

    def do_expect_window_gone(self, title, within):
        """The window titled title has closed, at most `within` seconds after the last key or click."""
        since = self.s.last_input

        def probe():
            w, _, seen = self._wait_window(title)
            return (True if w is None else None), seen

        wait_for(f"the window {title!r} to close within {within} s", probe,
                 max(0.0, since + within - time.monotonic()))
        self.log(f"    the window {title!r} closed {time.monotonic() - since:.1f} s after the click")

    # ------------------------------------------------------------------ evidence kept on success

    def do_screenshot(self, name, about):
        """The whole screen as it is now, kept in the case's screenshots folder."""
        folder = os.path.join(self.s.artifacts, "screenshots")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, f"{name}.png")
        self.s.screenshot(path)
        if not os.path.exists(path):
            raise StepFailure(f"no screenshot was written to {path}")
        self.log(f"    screenshot ({about}): {path}")
