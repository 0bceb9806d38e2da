"""The service's page of the scores opened in a real browser (headless Chromium): the rows are
there in order, a hostile name shows as text, and the page needs nothing from elsewhere."""

import hashlib
import hmac
import os
import re
import shutil
import subprocess
import tempfile
import urllib.parse
import urllib.request

from harness import ARTIFACT_DIR, Failure, wait_for, run_tests

BUILD_DIR = os.environ.get("VIVIDURA_BUILD_DIR", "")
KEY = "e2e-page-key"
HOSTILE = "<script>alert(1)"
ROWS = [("Ann", 9100, 7, 31), (HOSTILE, 8800, 6, 22), ("Bo & Cy", 4500, 3, 12), ("\"Quote\"", 1200, 1, 4)]


def browser():
    for name in ("chromium", "chromium-browser"):
        found = shutil.which(name)
        if found:
            return found
    raise Failure("no chromium on the PATH (Debian package chromium)")


class Service:
    """The reference service on a free loopback port with a database of its own."""

    def __init__(self, work):
        server = os.path.join(BUILD_DIR, "server", "vividura-server")
        if not os.access(server, os.X_OK):
            raise Failure("no service executable at %s" % server)
        self.log_path = os.path.join(work, "service.txt")
        self._log = open(self.log_path, "wb")
        self.process = subprocess.Popen([server, "--host", "127.0.0.1", "--port", "0", "--db",
                                         os.path.join(work, "scores.db"), "--key", KEY],
                                        stdout=self._log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.url = wait_for(self._address, 30, "the service to listen")

    def _address(self):
        if self.process.poll() is not None:
            raise Failure("the service ended: %s" % open(self.log_path).read())
        found = re.search(r"http://127\.0\.0\.1:(\d+)", open(self.log_path).read())
        return "http://127.0.0.1:%s" % found.group(1) if found else None

    def submit(self, name, score, level, best):
        digest = hmac.new(KEY.encode(), name.encode() + b"\0" + str(score).encode(), hashlib.sha256).digest()
        code = int.from_bytes(digest[:4], "big") & 0x7FFFFFFF
        query = urllib.parse.urlencode({"action": "submit", "name": name, "score": score, "version": "2.0.1",
                                        "level": level, "code": code, "best": best})
        with urllib.request.urlopen(self.url + "/games/vividura/highscore.php?" + query, timeout=30) as answer:
            if answer.status != 200:
                raise Failure("the service refused %r: %d" % (name, answer.status))

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._log.close()


def chromium(work, *arguments):
    profile = os.path.join(work, "profile-%d" % len(os.listdir(work)))
    command = [browser(), "--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
               "--no-first-run", "--user-data-dir=" + profile] + list(arguments)
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                          timeout=180, cwd=work)
    return done


def test_page_lists_the_rows_and_shows_a_hostile_name_as_text():
    work = tempfile.mkdtemp(prefix="vividura-page-")
    service = Service(work)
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
        service.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    run_tests([test_page_lists_the_rows_and_shows_a_hostile_name_as_text])
