"""The console's notifications and insight in a real browser: a notification
sent from the composer reaches a registered device and a running app (headless,
following a tour against the same server), and opens the chosen recipe there;
counts the app reports show on the insight page and in its CSV.
"""

import json
import os
import subprocess
import sys
import threading
import unittest
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(__file__))

from console_support import APP, ConsoleBrowser, ConsoleServer, wait_for  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import Select  # noqa: E402

EDITOR = "editor@brazzly.example"

# The phone: signs up, turns notifications on from the FAQ, then waits for
# the console's message and opens its recipe.
PHONE_TOUR = """
wait until "Welcome to Brazzly"
tap "Skip"
wait until "CREATE ACCOUNT"
tap "Name"
type "Pat Pitmaster"
tap "Post code"
type "SW1A 1AA"
tap "Email"
type "pat-${RUN}@example.org"
tap "Password"
type "hickory-smoke-42"
tap "Sign Up"
wait until "Hey! Welcome." timeout 30
answer "Ok"
follow mail "verify"
wait until "Beef"
tap "More"
wait until "Contact Us"
tap "Contact Us"
wait until "Our team answers every message"
wait until "How do I turn on notifications?"
tap "How do I turn on notifications?"
wait until "NEED MORE BBQ IN YOUR LIFE?"
answer "OK"
wait until "Allow Brazzly to send you notifications?"
answer "Allow"
wait until "Hello from Brazzly" timeout 90
expect "Rub your brisket the Texas way."
answer "Go to Recipe"
wait until "BRISKET RUB" timeout 30
expect "INGREDIENTS"
"""


def form_post(url, fields):
    body = urllib.parse.urlencode(fields).encode()
    request = urllib.request.Request(url, data=body, method="POST",
                                     headers={"Content-Type": "application/x-www-form-urlencoded"})
    with urllib.request.urlopen(request, timeout=40) as answer:
        return answer.read().decode()


class ConsoleCase(unittest.TestCase):
    def setUp(self):
        self.server = ConsoleServer()
        self.addCleanup(self.server.stop)
        self.server.make_editor(EDITOR)
        self.browser = ConsoleBrowser(self.server.url)
        self.addCleanup(self.browser.stop)
        self.browser.sign_in(EDITOR)

    def tearDown(self):
        self.assertEqual(self.browser.script_errors(), [])

    def browser_text(self, path):
        """A GET made by the signed-in page itself (its cookie), as text."""
        return self.browser.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "fetch(arguments[0], {credentials: 'same-origin'}).then((r) => r.text()).then(done, (e) => done('failed ' + e));",
            path)


class NotificationComposer(ConsoleCase):
    def test_a_sent_notification_reaches_a_device_and_opens_the_chosen_recipe(self):
        push = self.server.url + "/push"
        token = json.loads(form_post(push + "/register", {}))["token"]
        form_post(push + "/subscribe", {"token": token, "topic": "BZY_ANDROID"})
        other = json.loads(form_post(push + "/register", {}))["token"]
        form_post(push + "/subscribe", {"token": other, "topic": "Ardel_Testing"})
        received = {}

        # The device long-polls as the app does, from before the send.
        def poll():
            received["answer"] = json.loads(form_post(push + "/poll", {"token": token, "after": "0", "wait": "25"}))

        poller = threading.Thread(target=poll)
        poller.start()

        b = self.browser
        b.open("#/notifications")
        b.wait_for("#composer")
        b.find("#notification-title").send_keys("Brisket weekend")
        b.find("#notification-text").send_keys("Low and slow: our brisket, step by step.")
        Select(b.find("#notification-topic")).select_by_value("BZY_ANDROID")
        b.find("#notification-recipe-filter").send_keys("beef brisket")
        b.wait_until(lambda: len(b.find_all("#notification-recipe option")) == 2)
        Select(b.find("#notification-recipe")).select_by_visible_text("Smoked Beef Brisket")
        b.wait_until(lambda: b.find("#notification-preview").get_attribute("data-kind") == "question")
        preview = b.find("#notification-preview").text
        self.assertIn("Hello from Brazzly", preview)
        self.assertIn("Low and slow: our brisket, step by step.", preview)
        self.assertIn("Go to Recipe", preview)
        self.assertIn("Smoked Beef Brisket", preview)

        b.find("#send-notification").click()
        b.wait_for("#confirm-send").click()
        b.wait_until(lambda: "Sent to 1 devices" in b.find("#notification-status").text)
        poller.join(timeout=30)
        self.assertFalse(poller.is_alive())

        messages = received["answer"]["messages"]
        self.assertEqual(len(messages), 1)
        message = messages[0]
        self.assertEqual(message["topic"], "BZY_ANDROID")
        self.assertEqual(message["notification"]["title"], "Brisket weekend")
        self.assertEqual(message["data"], [{"key": "recipe", "value": "Smoked Beef Brisket"}])
        # The app opens a notification's recipe by that name.
        details = self.server.app_get("/getRecipeDetails.php", {"name": message["data"][0]["value"]}).json()
        self.assertEqual(details["id"], 1)
        self.assertEqual(details["name"], "Smoked Beef Brisket")
        nothing = json.loads(form_post(push + "/poll", {"token": other, "after": "0", "wait": "0"}))
        self.assertEqual(nothing["messages"], [])

        row = b.wait_for("#notification-history tr.sent")
        self.assertIn("Brisket weekend", row.text)
        self.assertIn(EDITOR, row.text)
        self.assertEqual(row.find_element(By.CSS_SELECTOR, "td.devices").text, "1")
        audit = json.loads(self.browser_text("/console/api/audit?kind=notification"))
        self.assertEqual([entry["action"] for entry in audit], ["send"])
        self.assertEqual(audit[0]["after"]["devices"], 1)

    def test_a_draft_with_faults_is_refused_beside_its_fields_and_sends_nothing(self):
        b = self.browser
        b.open("#/notifications")
        b.wait_for("#composer")
        b.find("#send-notification").click()
        b.wait_for("#confirm-send").click()
        b.wait_for('[data-error-for="title"]')
        self.assertEqual(b.find_all("#notification-history tr.sent"), [])


class RunningApp(ConsoleCase):
    def start_app(self):
        folder = self.server.folder
        tour = os.path.join(folder, "phone.tour")
        with open(tour, "w") as tour_file:
            tour_file.write(PHONE_TOUR)
        self.app_log = open(os.path.join(folder, "app.log"), "w")
        self.addCleanup(self.app_log.close)
        # No sender key: the console sends, the phone only receives.
        app = subprocess.Popen(
            [APP, "--headless", "--tour", tour, "--shots", os.path.join(folder, "shots"),
             "--base-url", self.server.api_url, "--api-key-file", os.path.join(self.server.data, "api.key"),
             "--data-dir", os.path.join(folder, "app"),
             "--set", "account_service_url=" + self.server.url + "/auth",
             "--set", "push_service_url=" + self.server.url + "/push"],
            stdout=self.app_log, stderr=subprocess.STDOUT, text=True)

        def stop():
            if app.poll() is None:
                app.kill()
                app.wait()
        self.addCleanup(stop)
        return app

    def android_devices(self):
        topics = json.loads(self.browser_text("/console/api/notifications"))["topics"]
        return next(t["devices"] for t in topics if t["topic"] == "BZY_ANDROID")

    def test_a_running_app_receives_the_notification_and_opens_its_recipe(self):
        app = self.start_app()
        b = self.browser
        b.open("#/notifications")
        b.wait_for("#composer")
        self.assertTrue(wait_for(lambda: app.poll() is not None or self.android_devices() == 1, timeout=90),
                        "the app never subscribed")
        self.assertIsNone(app.poll(), "the app's tour ended early")
        b.find("#notification-title").send_keys("Rub of the week")
        b.find("#notification-text").send_keys("Rub your brisket the Texas way.")
        Select(b.find("#notification-recipe")).select_by_visible_text("Texas-Style Brisket Rub")
        b.wait_until(lambda: b.find("#notification-preview").get_attribute("data-kind") == "question")
        b.find("#send-notification").click()
        b.wait_for("#confirm-send").click()
        b.wait_until(lambda: "Sent to 1 devices" in b.find("#notification-status").text)
        try:
            code = app.wait(timeout=120)
        except subprocess.TimeoutExpired:
            code = None
        with open(os.path.join(self.server.folder, "app.log")) as log:
            self.assertEqual(code, 0, log.read()[-3000:])


class InsightPage(ConsoleCase):
    def test_reported_counts_show_sort_and_download(self):
        for item in ("101", "305", "305"):
            self.assertEqual(self.server.app_get("/updateIngredientAdded.php", {"id": item}).body, "success")
        self.server.app_get("/editSurvey.php", {"userid": "reader-1", "comment": "=SUM(A1:A9)", "recipes": "5",
                                                "shoppinglist": "4", "easeofuse": "3", "layout": "2", "price": "1"})
        b = self.browser
        b.open("#/insight")
        table = b.wait_for("#ingredient-table tbody tr")
        rows = lambda: [r.text for r in b.find_all("#ingredient-table tbody tr")]  # noqa: E731
        self.assertEqual(len(rows()), 2)
        self.assertTrue(rows()[0].endswith("305 2"), rows())

        # A number column sorts largest first, then the other way round.
        item_header = b.find_all("#ingredient-table th button")[1]
        item_header.click()
        b.wait_until(lambda: rows()[0].endswith("305 2"))
        item_header.click()
        b.wait_until(lambda: rows()[0].endswith("101 1"))
        self.assertIsNotNone(table)

        chart = b.find("#chart-ingredients")
        b.wait_until(lambda: b.driver.execute_script("return arguments[0].complete && arguments[0].naturalWidth", chart))

        csv = self.browser_text(b.find("#csv-ingredients").get_attribute("href"))
        lines = csv.split("\r\n")
        self.assertEqual(lines[0], "day,item,ingredient,added")
        self.assertTrue(any(line.split(",")[1:2] == ["305"] and line.endswith(",2") for line in lines), csv)
        surveys = self.browser_text(b.find("#csv-surveys").get_attribute("href"))
        self.assertIn("reader-1,5,4,3,2,1,'=SUM(A1:A9)", surveys)

    def test_a_period_that_ends_before_it_starts_is_refused(self):
        b = self.browser
        b.open("#/insight")
        b.wait_for("#ingredient-table")
        for selector, value in (("#insight-from", "2027-01-10"), ("#insight-to", "2027-01-01")):
            b.driver.execute_script("arguments[0].value = arguments[1]", b.find(selector), value)
        b.find("#insight-period button[type=submit]").click()
        b.wait_until(lambda: "ends before it starts" in b.find("p.error").text)


if __name__ == "__main__":
    unittest.main()
