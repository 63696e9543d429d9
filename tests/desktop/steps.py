"""The step interpreter: runs a case's table of steps against a Session.

Every expectation waits for what it names (a message box with this text, the focus on this
box, these rows) until the deadline; nothing waits for a fixed time.
"""

import re

from harness import StepFailure, squeeze, wait_for, Node

# A clerk reads Chinese: a run of four or more Latin letters in a message is English reaching
# them (a waybill number or "85kg" typed by the clerk has fewer).
ENGLISH = re.compile(r"[A-Za-z]{4,}")


def _matches(expected, seen):
    if isinstance(expected, re.Pattern):
        return expected.search(seen) is not None
    return squeeze(expected) == squeeze(seen)


class Runner:
    def __init__(self, session, log=print):
        self.s = session
        self.log = log

    def run(self, steps):
        for number, step in enumerate(steps, 1):
            op, *args = step
            self.log(f"  step {number}: {op} {', '.join(repr(a) for a in args)}")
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
