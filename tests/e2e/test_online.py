"""Online high scores against the reference service on 127.0.0.1, and a game that goes on without it."""

import os

from harness import (GameRun, Failure, wait_for, run_tests, read_scores, wait_scores, skip_splash, park_pointer,
                     click_until, is_title, at_rest, lose_with_name, press_enter_until_title, quit_from_title,
                     table_row_has_text, ScoreService)

KEY = "e2e-table-key"
PLAYER = "Online Olga"
# The game sends spaces in names as underscores.
SENT_NAME = "Online_Olga"


def online_config(url):
    return {"misc": {"allow_online": "1", "online_url": url, "score_key": KEY}}


def test_lost_game_reaches_the_service_and_the_online_view():
    with ScoreService(KEY) as service, GameRun(name="online", shipped_config=online_config(service.url)) as run:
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
        wait_for(lambda: at_rest(run, (80, 130, 480, 250)), 30, "the online list to settle")
        run.screenshot("online-view")
        if os.path.exists(run.path("errlog")) and run.read("errlog"):
            raise Failure("errlog: %r" % run.read("errlog"))
        if quit_from_title(run) != 0:
            raise Failure("exit status %d" % run.process.returncode)


def test_service_down_is_logged_and_play_goes_on():
    with ScoreService(KEY) as service:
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
