"""Support for the console's browser tests and screenshots.

ConsoleServer starts brazzly-server on a temporary data folder and a free
loopback port, makes accounts through the account service and grants the
editor role with the server's own --grant-editor; ConsoleBrowser starts
Debian's headless Chromium through chromedriver with a fresh profile.
Everything started is stopped by its process id; the folders are removed.
"""

import http.cookiejar
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.common.exceptions import NoSuchElementException, StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions
from selenium.webdriver.support.ui import WebDriverWait

BINARY_DIR = os.environ.get("BRAZZLY_BINARY_DIR", os.path.join(os.path.dirname(__file__), "../../build"))
SOURCE_DIR = os.environ.get("BRAZZLY_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "../.."))
SERVER = os.path.join(BINARY_DIR, "server", "brazzly-server")
APP = os.path.join(BINARY_DIR, "shell", "brazzly")
CHROMIUM = os.environ.get("BRAZZLY_CHROMIUM", "/usr/bin/chromium")
CHROMEDRIVER = os.environ.get("BRAZZLY_CHROMEDRIVER", "/usr/bin/chromedriver")
PASSWORD = "hickory-smoke-42"


class Answer:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers
        self.body = body

    def json(self):
        return json.loads(self.body)


class ConsoleServer:
    """brazzly-server in a folder of its own; stop() ends it by its pid."""

    def __init__(self, extra_flags=()):
        self.folder = tempfile.mkdtemp(prefix="brazzly-console-")
        self.data = os.path.join(self.folder, "server")
        self.log_path = os.path.join(self.folder, "server.log")
        self._log = open(self.log_path, "w")
        self.flags = ["--host", "127.0.0.1", "--port", "0", "--data", self.data, "--development",
                      "--console-web", os.path.join(BINARY_DIR, "server", "console-web"), *extra_flags]
        self.process = subprocess.Popen([SERVER, *self.flags], stdout=subprocess.PIPE, stderr=self._log, text=True)
        line = self.process.stdout.readline().strip()
        if not line.endswith("/api"):
            self.stop()
            raise RuntimeError("the server printed no address: " + self.log())
        self.api_url = line
        self.url = line[: -len("/api")]

    def log(self):
        with open(self.log_path) as log:
            return log.read()

    def stop(self):
        if self.process and self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                os.kill(self.process.pid, signal.SIGKILL)
                self.process.wait()
        if self.process and self.process.stdout:
            self.process.stdout.close()
        self.process = None
        self._log.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def request(self, method, path, body=None, headers=None, opener=None):
        """One request to the server; a JSON body is sent as JSON."""
        data = None
        headers = dict(headers or {})
        if body is not None:
            data = json.dumps(body).encode()
            headers.setdefault("Content-Type", "application/json")
        request = urllib.request.Request(self.url + path, data=data, method=method, headers=headers)
        try:
            with (opener or urllib.request.build_opener()).open(request, timeout=30) as answer:
                return Answer(answer.status, answer.headers, answer.read().decode())
        except urllib.error.HTTPError as refused:
            return Answer(refused.code, refused.headers, refused.read().decode())

    def sign_up(self, email, password=PASSWORD):
        answer = self.request("POST", "/auth/signUp", {"email": email, "password": password})
        if answer.status != 200:
            raise RuntimeError("sign-up failed: %d %s" % (answer.status, answer.body))
        return answer.json()

    def grant_editor(self, email):
        """The server's own command line, against the same data folder."""
        done = subprocess.run([SERVER, "--data", self.data, "--grant-editor", email],
                              capture_output=True, text=True, timeout=60)
        if done.returncode != 0:
            raise RuntimeError("--grant-editor failed: " + done.stderr)
        return done.stdout

    def make_editor(self, email):
        self.sign_up(email)
        self.grant_editor(email)

    def session(self, email, password=PASSWORD):
        """A signed-in console session outside the browser: an opener that
        keeps the cookie, and the session's CSRF token."""
        opener = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(http.cookiejar.CookieJar()))
        answer = self.request("POST", "/console/api/session", {"email": email, "password": password}, opener=opener)
        if answer.status != 200:
            raise RuntimeError("console sign-in failed: %d %s" % (answer.status, answer.body))
        return opener, answer.json()["csrfToken"]

    def app_get(self, endpoint, fields):
        """A phone's request to the recipe API (form post with the API key)."""
        with open(os.path.join(self.data, "api.key")) as key_file:
            key = key_file.read().strip()
        body = urllib.parse.urlencode({"key": key, **fields}).encode()
        request = urllib.request.Request(self.api_url + endpoint, data=body, method="POST",
                                         headers={"Content-Type": "application/x-www-form-urlencoded"})
        with urllib.request.urlopen(request, timeout=30) as answer:
            return Answer(answer.status, answer.headers, answer.read().decode())

    def run_tour(self, tour_text, timeout=90):
        """The app, headless, following a tour against this server."""
        tour = os.path.join(self.folder, "console.tour")
        with open(tour, "w") as tour_file:
            tour_file.write(tour_text)
        done = subprocess.run(
            [APP, "--headless", "--tour", tour, "--shots", os.path.join(self.folder, "shots"),
             "--base-url", self.api_url, "--api-key-file", os.path.join(self.data, "api.key"),
             "--data-dir", os.path.join(self.folder, "app"),
             "--set", "account_service_url=" + self.url + "/auth"],
            capture_output=True, text=True, timeout=timeout)
        return done


class ConsoleBrowser:
    """Headless Chromium with a fresh profile, driven by chromedriver."""

    def __init__(self, base_url, width=1280, height=1000):
        self.base_url = base_url
        self.profile = tempfile.mkdtemp(prefix="brazzly-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage",
                     "--user-data-dir=" + self.profile, "--window-size=%d,%d" % (width, height)):
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        self.service = Service(executable_path=CHROMEDRIVER, log_path=os.devnull)
        self.driver = webdriver.Chrome(service=self.service, options=options)
        self.driver.set_page_load_timeout(30)

    def stop(self):
        try:
            self.driver.quit()
        finally:
            process = getattr(self.service, "process", None)
            if process and process.poll() is None:
                os.kill(process.pid, signal.SIGKILL)
                process.wait()
            shutil.rmtree(self.profile, ignore_errors=True)

    def open(self, hash_route=""):
        self.driver.get(self.base_url + "/console/" + hash_route)

    def sign_in(self, email, password=PASSWORD):
        self.open()
        self.wait_for("#sign-in-form")
        self.driver.find_element(By.ID, "email").send_keys(email)
        self.driver.find_element(By.ID, "password").send_keys(password)
        self.driver.find_element(By.ID, "sign-in").click()
        self.wait_for("#nav a")

    def wait_for(self, selector, timeout=15):
        return WebDriverWait(self.driver, timeout).until(
            expected_conditions.presence_of_element_located((By.CSS_SELECTOR, selector)))

    def wait_until(self, condition, timeout=15):
        # The sections rebuild their elements: one read mid-rebuild is tried again.
        return WebDriverWait(self.driver, timeout,
                             ignored_exceptions=(NoSuchElementException, StaleElementReferenceException)).until(
            lambda driver: condition())

    def find(self, selector):
        return self.driver.find_element(By.CSS_SELECTOR, selector)

    def find_all(self, selector):
        return self.driver.find_elements(By.CSS_SELECTOR, selector)

    def script_errors(self):
        """Errors the pages' scripts raised since the last call, and what the
        Content-Security-Policy refused (an inline script, handler or style)."""
        return [entry["message"] for entry in self.driver.get_log("browser")
                if entry.get("source") in ("javascript", "security") and entry.get("level") == "SEVERE"]

    def screenshot(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        self.driver.save_screenshot(path)


def wait_for(condition, timeout=15, step=0.1):
    """Polls until condition() is true; its last value."""
    end = time.monotonic() + timeout
    value = condition()
    while not value and time.monotonic() < end:
        time.sleep(step)
        value = condition()
    return value
