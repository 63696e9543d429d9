"""A PostgreSQL server of the case's own, which the case can take away, bring back and stall.

The cluster comes from scripts/pg-test-server (a throwaway cluster on loopback); only the cluster
started here is ever stopped, started again or signalled. A backend stopped with SIGSTOP is a
server that takes requests and never answers them: every backend stalled is let go again
(SIGCONT) before the cluster stops, whatever way the case ends.
"""

import os
import signal
import subprocess

from harness import DEFAULT_DEADLINE, SCHEMA_DIR, StepFailure, Unavailable

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "pg-test-server")
FIELD_SEPARATOR = "\x1f"
# The owner's set-up of a shared server (README), in its order.
SCHEMA_SCRIPTS = ("server_schema_pg.sql", "host_tables_pg.sql", "server_rights_pg.sql")


# What names a cluster to the script and to libpq.
CLUSTER_KEYS = ("KV_PG_TEST", "PGPASSFILE", "KV_PG_TEST_DIR", "KV_PG_REQUIRED")


def _script_env(cluster=None):
    # Never the cluster of whoever started us (a test run shares one among its suites); the
    # script's own choices (KV_PG_BIN, KV_PG_TEST_TIMEZONE) pass.
    env = {k: v for k, v in os.environ.items() if k not in CLUSTER_KEYS}
    if cluster:
        env.update(cluster)
    return env


class SharedServer:
    """One cluster for one case: its libpq connection string, password file and folder."""

    def __init__(self, artifacts):
        self.artifacts = artifacts
        self.cluster = None  # KV_PG_TEST, PGPASSFILE, KV_PG_TEST_DIR of our cluster
        self.stalled = []    # backend pids stopped with SIGSTOP

    def __enter__(self):
        r = subprocess.run([SCRIPT, "available"], env=_script_env(), capture_output=True, text=True)
        if r.returncode != 0:
            raise Unavailable(r.stderr.strip() or "scripts/pg-test-server finds no PostgreSQL server programs")
        r = subprocess.run([SCRIPT, "start"], env=_script_env(), capture_output=True, text=True,
                           timeout=4 * DEFAULT_DEADLINE)
        if r.returncode != 0:
            raise StepFailure(f"the case's PostgreSQL server did not start: {r.stderr.strip()}")
        cluster = {}
        for line in r.stdout.splitlines():
            name, _, value = line.removeprefix("export ").partition("=")
            cluster[name] = value.strip("'")
        self.cluster = {k: cluster[k] for k in ("KV_PG_TEST", "PGPASSFILE", "KV_PG_TEST_DIR")}
        print(f"  PostgreSQL server of the case: {self.connection}")
        try:
            self._set_up()
        except BaseException:
            self.__exit__()
            raise
        return self

    def _set_up(self):
        """The owner's set-up, as README gives it: the cluster's test login owns the database and
        runs the three scripts (the host creates nothing itself). The host then seeds the demo
        under that login, which as the database's owner may start --demo."""
        argv = ["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", self.connection]
        argv += [a for f in SCHEMA_SCRIPTS for a in ("-f", os.path.join(SCHEMA_DIR, f))]
        r = subprocess.run(argv, env=_script_env(self.cluster), capture_output=True, text=True,
                           timeout=4 * DEFAULT_DEADLINE)
        if r.returncode != 0:
            raise StepFailure(f"the owner's set-up of the case's server failed: {r.stderr.strip()}")

    def __exit__(self, *exc):
        self.let_go()
        if self.cluster:
            log = os.path.join(self.cluster["KV_PG_TEST_DIR"], "log", "postgresql.log")
            try:
                with open(log, "rb") as src, open(os.path.join(self.artifacts, "postgresql.log"), "wb") as dst:
                    dst.write(src.read())
            except OSError:
                pass
            self._script("stop")
            self.cluster = None
        return False

    @property
    def connection(self):
        """The libpq connection string of the clerk's database (no password in it)."""
        return self.cluster["KV_PG_TEST"]

    @property
    def password_file(self):
        return self.cluster["PGPASSFILE"]

    @property
    def clerk(self):
        return dict(p.split("=", 1) for p in self.connection.split())["user"]

    def _script(self, command, stdin=None):
        r = subprocess.run([SCRIPT, command], env=_script_env(self.cluster), input=stdin, capture_output=True,
                           text=True, timeout=4 * DEFAULT_DEADLINE)
        if r.returncode != 0:
            raise StepFailure(f"pg-test-server {command} failed: {r.stderr.strip()}")
        return r.stdout

    # ------------------------------------------------------------------ the server's life

    def stop(self):
        """The server goes away: every session is ended, new connections are refused."""
        self._script("pause")

    def start(self):
        """The server comes back on the same port with the same data."""
        self._script("resume")

    def stall(self):
        """Stops the backends of the clerk's login (SIGSTOP): requests go in, no answer comes
        out. Returns their pids; none found is a failure (the host has no connection to stall)."""
        pids = [int(r[0]) for r in self.rows(
            "select pid from pg_stat_activity where backend_type = 'client backend' "
            f"and usename = '{self.clerk}' and application_name = 'korvane'")]
        if not pids:
            raise StepFailure("the host holds no connection to the server to stall")
        for pid in pids:
            os.kill(pid, signal.SIGSTOP)
            self.stalled.append(pid)
        return pids

    def let_go(self):
        """Every stalled backend goes on (SIGCONT)."""
        while self.stalled:
            pid = self.stalled.pop()
            try:
                os.kill(pid, signal.SIGCONT)
            except ProcessLookupError:
                pass

    # ------------------------------------------------------------------ reading and writing

    def rows(self, sql):
        """The rows of a statement run as the cluster's superuser, each a tuple of texts (None for null
        is not told apart from an empty text)."""
        out = self._script("sql", sql.rstrip().rstrip(";") + ";\n")
        return [tuple(line.split(FIELD_SEPARATOR)) for line in out.splitlines()]

    def execute(self, sql):
        self._script("sql", sql.rstrip().rstrip(";") + ";\n")
