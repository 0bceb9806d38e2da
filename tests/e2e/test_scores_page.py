"""The service's page of the scores opened in a real browser (headless Chromium): the rows are
there in order, a hostile name shows as text, and the page needs nothing from elsewhere."""

import os
import re
import shutil
import subprocess
import tempfile

from harness import ARTIFACT_DIR, Failure, ScoreService, run_tests

KEY = "e2e-page-key"
HOSTILE = "<script>alert(1)"
ROWS = [("Ann", 9100, 7, 31), (HOSTILE, 8800, 6, 22), ("Bo & Cy", 4500, 3, 12), ("\"Quote\"", 1200, 1, 4)]


def browser():
    for name in ("chromium", "chromium-browser"):
        found = shutil.which(name)
        if found:
            return found
    raise Failure("no chromium on the PATH (Debian package chromium)")


def chromium(work, *arguments):
    profile = os.path.join(work, "profile-%d" % len(os.listdir(work)))
    command = [browser(), "--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
               "--no-first-run", "--user-data-dir=" + profile] + list(arguments)
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                          timeout=180, cwd=work)
    return done


def test_page_lists_the_rows_and_shows_a_hostile_name_as_text():
    work = tempfile.mkdtemp(prefix="vividura-page-")
    service = ScoreService(KEY)
    try:
        for name, score, level, best in ROWS:
            service.submit(name, score, level, best)
        done = chromium(work, "--dump-dom", service.url + "/")
        dom = done.stdout.decode("utf-8", "replace")
        if "<table>" not in dom:
            raise Failure("no table in the page's DOM: %s %s" % (dom[:400], done.stderr.decode()[-400:]))
        cells = re.findall(r"<tr><td>(\d+)</td><td class=\"name\">(.*?)</td><td>(\d+)</td><td>(\d+)</td>"
                           r"<td>(\d+)</td><td>[^<]*UTC</td></tr>", dom)
        expected = [(str(rank + 1), name.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;"),
                     str(best), str(level), str(score))
                    for rank, (name, score, level, best) in enumerate(ROWS)]
        if cells != expected:
            raise Failure("rows in the DOM %r, expected %r" % (cells, expected))
        # The hostile name is text: no script element reached the DOM.
        if re.search(r"<script", dom, re.IGNORECASE):
            raise Failure("a script element is in the DOM")
        if "Last update:" not in dom:
            raise Failure("the page does not say when the table was last updated")
        # Everything the page needs is in it: no link, script, image or font from anywhere.
        if re.search(r"(src|href)=", dom) or "url(" in dom or "@import" in dom:
            raise Failure("the page refers to other resources")

        shot = os.path.join(ARTIFACT_DIR or work, "scores-page.png")
        done = chromium(work, "--screenshot=" + shot, "--window-size=1024,768", "--hide-scrollbars",
                        service.url + "/")
        if not os.path.exists(shot) or os.path.getsize(shot) < 5000:
            raise Failure("no screenshot: %s" % done.stderr.decode()[-400:])
        # The service answered the browser and logged each request with its status.
        log = open(service.log_path).read()
        if not re.search(r' 127\.0\.0\.1 "GET /" 200 ', log):
            raise Failure("the access log has no line for the page: %s" % log[-400:])
    finally:
        service.cleanup()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    run_tests([test_page_lists_the_rows_and_shows_a_hostile_name_as_text])
