"""Online high scores against the reference service on 127.0.0.1, and a game that goes on without it."""

import os
import re
import subprocess
import tempfile
import time
import shutil
import hashlib
import hmac
import urllib.parse
import urllib.request

from harness import (GameRun, Failure, wait_for, run_tests, read_scores, wait_scores, skip_splash, park_pointer,
                     click_until, is_title, at_rest, lose_with_name, press_enter_until_title, quit_from_title,
                     table_row_has_text)

BUILD_DIR = os.environ.get("VIVIDURA_BUILD_DIR", "")
KEY = "e2e-table-key"
PLAYER = "Online Olga"
# The game sends spaces in names as underscores.
SENT_NAME = "Online_Olga"


class ScoreService:
    """The reference service on a free loopback port with a database of its own."""

    def __init__(self):
        server = os.path.join(BUILD_DIR, "server", "vividura-server")
        if not os.access(server, os.X_OK):
            raise Failure("no service executable at %s" % server)
        self.dir = tempfile.mkdtemp(prefix="vividura-service-")
        self.log_path = os.path.join(self.dir, "service.txt")
        self._log = open(self.log_path, "wb")
        self.process = subprocess.Popen([server, "--host", "127.0.0.1", "--port", "0", "--db",
                                         os.path.join(self.dir, "scores.db"), "--key", KEY],
                                        stdout=self._log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.url = wait_for(self._address, 30, "the service to listen")

    def _address(self):
        if self.process.poll() is not None:
            raise Failure("the service ended: %s" % open(self.log_path).read())
        found = re.search(r"http://127\.0\.0\.1:(\d+)", open(self.log_path).read())
        return "http://127.0.0.1:%s" % found.group(1) if found else None

    def submit(self, name, score, level, best):
        """Stores a row the way a game does: with the check value of name and score under the key."""
        digest = hmac.new(KEY.encode(), name.encode() + b"\0" + str(score).encode(), hashlib.sha256).digest()
        code = int.from_bytes(digest[:4], "big") & 0x7FFFFFFF
        query = urllib.parse.urlencode({"action": "submit", "name": name, "score": score, "version": "2.0.1",
                                        "level": level, "code": code, "best": best})
        with urllib.request.urlopen(self.url + "/games/vividura/highscore.php?" + query, timeout=10) as answer:
            if answer.status != 200:
                raise Failure("the service refused the seed row: %d" % answer.status)

    def table(self):
        with urllib.request.urlopen(self.url + "/games/vividura/highscore.php?action=get", timeout=10) as answer:
            fields = answer.read().decode("latin-1").split("/")
        rows = []
        for i in range(0, len(fields) - 3, 4):
            rows.append({"name": fields[i], "best": int(fields[i + 1]), "level": int(fields[i + 2]),
                         "score": int(fields[i + 3])})
        return rows

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._log.close()

    def cleanup(self):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.cleanup()
        return False


def online_config(url):
    return {"misc": {"allow_online": "1", "online_url": url, "score_key": KEY}}


def test_lost_game_reaches_the_service_and_the_online_view():
    with ScoreService() as service, GameRun(name="online", shipped_config=online_config(service.url)) as run:
        # A row someone else sent before: the new score must take its place above it.
        service.submit("Seed", 1, 1, 1)
        run.start()
        skip_splash(run)
        park_pointer(run)
        lose_with_name(run, PLAYER)
        run.screenshot("game-over-online")
        press_enter_until_title(run)
        rows = wait_scores(run, 60, lambda rows: any(row["name"] == PLAYER for row in rows))[0]
        local = [row for row in rows if row["name"] == PLAYER]
        if len(local) != 1:
            raise Failure("the local table holds %r" % local)
        try:
            rows = wait_for(lambda: [row for row in service.table() if row["name"] == SENT_NAME], 60,
                            "the row at the service")
        except Failure as error:
            raise Failure("%s; table %r, errlog %r, service %r" % (error, service.table()[:3], run.read("errlog"),
                                                                  open(service.log_path).read()))
        row = rows[0]
        if len(rows) != 1 or row["level"] != 1 or row["score"] != local[0]["score"] or row["best"] < 1:
            raise Failure("the service holds %r; the local row is %r" % (rows, local))
        # Ordered by score, the earlier row first on a tie: a starved game may have counted few touches.
        sent = [("Seed", 1, 0), (SENT_NAME, local[0]["score"], 1)]
        expected = [name for name, score, _ in sorted(sent, key=lambda r: (-r[1], r[2])) if score > 0]
        scored = [(entry["name"], entry["score"]) for entry in service.table() if entry["score"] > 0]
        if [name for name, _ in scored] != expected:
            raise Failure("the table's scored rows are %r" % scored)

        # The title's high-score view shows the online table (allow_online is set): both its rows, where
        # the local table holds only the one of this game.
        click_until(run, 270, 200,
                    lambda f: is_title(f) and table_row_has_text(f, 0) > 15 and table_row_has_text(f, 1) > 15, 60,
                    "the online high-score view with both rows")
        park_pointer(run)
        wait_for(lambda: at_rest(run, (70, 120, 500, 270)), 30, "the online list to settle")
        run.screenshot("online-view")
        if os.path.exists(run.path("errlog")) and run.read("errlog"):
            raise Failure("errlog: %r" % run.read("errlog"))
        if quit_from_title(run) != 0:
            raise Failure("exit status %d" % run.process.returncode)


def test_service_down_is_logged_and_play_goes_on():
    with ScoreService() as service:
        url = service.url
    # The port is free again: nothing answers there now.
    with GameRun(name="offline", shipped_config=online_config(url)) as run:
        run.start()
        skip_splash(run)
        park_pointer(run)
        lose_with_name(run, "Nobody Home")
        press_enter_until_title(run)
        wait_for(lambda: "ERROR:  curl_easy_perform failed.  errcode = 7\n" in run.read("errlog"), 60,
                 "the failure line in errlog")
        try:
            rows = wait_scores(run, 60, lambda rows: any(row["name"] == "Nobody Home" for row in rows))[0]
        except Failure:
            rows = read_scores(run.path("data/hsc"))[0] if run.read("data/hsc", "rb") else []
        if not any(row["name"] == "Nobody Home" for row in rows):
            raise Failure("the local table lost the score while the service was down: %s" %
                          ", ".join("%r %d" % (row["name"], row["score"]) for row in rows if row["name"]))
        if quit_from_title(run) != 0:
            raise Failure("exit status %d" % run.process.returncode)


if __name__ == "__main__":
    run_tests([test_lost_game_reaches_the_service_and_the_online_view, test_service_down_is_logged_and_play_goes_on])
