"""The recipe editor in a real browser, and the phone that reads its work.

An editor signs in, makes a recipe with two ingredient lines (the previews
show the lines' texts as the phone shows them), and the app, following a
tour headless against the same server, finds the recipe in its category
with those same texts. An edit reaches the phone without a restart, and a
second editor's save from the old version is refused with both versions.
"""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))

from console_support import ConsoleBrowser, ConsoleServer, wait_for  # noqa: E402
from selenium.webdriver.support.ui import Select  # noqa: E402

EDITOR = "editor@example.org"
SECOND = "second@example.org"
NAME = "Oak Smoked Salmon"
LINES = ["1.5 kg sea salt flakes", "1/2 tbsp coarse black pepper"]

SIGN_UP_TOUR = """
wait until "Welcome to Brazzly"
tap "Skip"
wait until "CREATE ACCOUNT"
tap "Name"
type "Sam Smoke"
tap "Post code"
type "SW1A 1AA"
tap "Email"
type "sam-${RUN}@example.org"
tap "Password"
type "hickory-smoke-42"
tap "Sign Up"
wait until "Hey! Welcome." timeout 30
answer "Ok"
follow mail "verify"
"""

RECIPE_TOUR = """
wait until "Rubs & Sauces" timeout 20
tap "Rubs & Sauces"
wait until "RUBS"
scroll down 1200
wait until "%(name)s"
tap "%(name)s"
wait until "INGREDIENTS"
scroll down 1400
wait 0.5 seconds
%(expects)s
shot recipe
"""


def tour_for(lines):
    expects = "\n".join('expect "%s"' % line for line in lines)
    return RECIPE_TOUR % {"name": NAME, "expects": expects}


class RecipeEditor(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ConsoleServer()
        try:
            cls.server.make_editor(EDITOR)
            cls.browser = ConsoleBrowser(cls.server.url)
        except Exception:
            cls.server.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.browser.stop()
        cls.server.stop()

    def fill_line(self, line, item, value, unit, showname, order):
        Select(line.find_element("css selector", ".line-item")).select_by_visible_text(item)
        for name, text in (("value", value), ("type", unit), ("showname", showname), ("ingorder", order)):
            field = line.find_element("css selector", ".line-" + name)
            field.clear()
            field.send_keys(text)

    def previews(self):
        return [span.text for span in self.browser.find_all("#lines .line-preview")]

    def phone_lines(self):
        return [item.text for item in self.browser.find_all("#phone-lines .phone-line")]

    def phone_list(self):
        return json.loads(self.server.app_get("/getRecipesCatListOrder.php", {"id": "6"}).body)["recipes"]

    def phone_entry(self, recipe_id):
        return next(entry for entry in self.phone_list() if entry["id"] == int(recipe_id))

    def test_a_recipe_made_in_the_console_is_the_one_the_phone_shows(self):
        browser = self.browser
        browser.sign_in(EDITOR)
        browser.wait_for("#recipe-list tbody tr")
        browser.find("#new-recipe").click()
        browser.wait_for("#recipe-editor #field-name")
        browser.find("#field-name").send_keys(NAME)
        browser.find("#field-synopsis").send_keys("Cold smoked over oak for a day.")
        browser.find("#field-serves").send_keys("6")
        for field, minutes in (("prep_time", "20"), ("cook_time", "90"), ("total_time", "110")):
            browser.find("#field-" + field).clear()
            browser.find("#field-" + field).send_keys(minutes)
        browser.find("#add-step").click()
        browser.find("#steps .step-text").send_keys("Cure the salmon, then smoke it cold.")
        browser.find('#categories tr[data-category="6"] .listed').click()
        Select(browser.find("#related-choice")).select_by_visible_text("Brazzly House Rub")
        browser.find("#add-related").click()
        browser.find("#add-line").click()
        browser.find("#add-line").click()
        lines = browser.find_all("#lines .line")
        self.fill_line(lines[0], "sea salt flakes", "1500", "g", " g sea salt flakes", "1")
        self.fill_line(lines[1], "black pepper", "0.5", "tbsp", " tbsp coarse black pepper", "2")
        browser.wait_until(lambda: self.previews() == LINES)
        self.assertEqual(browser.find("#time-total").text, "1 hr 50 mins")
        self.assertEqual(browser.find("#title-preview").text, "Oak / SMOKED SALMON")
        self.assertEqual(self.phone_lines(), ["• " + line for line in LINES])

        browser.find("#save").click()
        browser.wait_until(lambda: "#/recipes/" in browser.driver.current_url
                           and not browser.driver.current_url.endswith("/new"))
        browser.wait_until(lambda: self.previews() == LINES)
        recipe_id = browser.driver.current_url.rsplit("/", 1)[1]
        self.assertEqual([item.get_attribute("data-name") for item in browser.find_all("#related li")],
                         ["Brazzly House Rub"])

        # The phone, against the same running server.
        run = self.server.run_tour(SIGN_UP_TOUR + tour_for(["• " + line for line in LINES]))
        self.assertEqual(run.returncode, 0, run.stdout[-3000:] + run.stderr[-2000:])

        # An edit: the phone sees it at its next request, the server still running.
        line = browser.find_all("#lines .line")[1]
        value = line.find_element("css selector", ".line-value")
        value.clear()
        value.send_keys("2")
        showplural = line.find_element("css selector", ".line-showplural")
        showplural.send_keys(" tbsp coarse black pepper, ground")
        edited = ["1.5 kg sea salt flakes", "2 tbsp coarse black pepper"]
        browser.wait_until(lambda: self.previews() == edited)
        browser.find("#save").click()
        browser.wait_until(lambda: "Saved" in browser.find("#save-status").text)
        run = self.server.run_tour(tour_for(["• " + line for line in edited]))
        self.assertEqual(run.returncode, 0, run.stdout[-3000:] + run.stderr[-2000:])

        # A second editor saves from version 2; the page still holds version 2 and is refused.
        self.server.make_editor(SECOND)
        opener, token = self.server.session(SECOND)
        stored = self.server.request("GET", "/console/api/recipes/" + recipe_id, opener=opener).json()
        stored["synopsis"] = "Changed by the second editor."
        answer = self.server.request("PUT", "/console/api/recipes/" + recipe_id, stored,
                                     {"X-CSRF-Token": token}, opener=opener)
        self.assertEqual(answer.status, 200, answer.body)
        browser.find("#field-serves").clear()
        browser.find("#field-serves").send_keys("8")
        browser.find("#save").click()
        browser.wait_for("#conflict table")
        self.assertIn("changed by " + SECOND + " at", browser.find("#conflict").text)
        self.assertEqual(browser.find("#conflict .theirs").text, "Changed by the second editor.")
        rows = {row.find_element("css selector", "td").text: row for row in browser.find_all("#conflict tbody tr")}
        self.assertIn("serves", rows)
        self.assertIn("synopsis", rows)
        details = self.server.request("GET", "/console/api/recipes/" + recipe_id, opener=opener).json()
        self.assertEqual(details["serves"], "6")
        self.assertEqual(details["synopsis"], "Changed by the second editor.")

        # The audit log holds each change, shown in the console.
        browser.open("#/audit")
        browser.wait_for("#audit tbody tr")
        entries = [(row.get_attribute("data-action"), row.get_attribute("data-kind"))
                   for row in browser.find_all("#audit .audit-entry")]
        self.assertEqual([entry for entry in entries if entry[1] == "recipes"],
                         [("update", "recipes"), ("update", "recipes"), ("create", "recipes")])
        self.assertIn(SECOND, browser.find("#audit tbody tr").text)

        # In the category's list: hidden from the phones, then first in the order.
        browser.open("#/recipes")
        browser.wait_for("#recipe-list tbody tr")
        Select(browser.find("#recipe-category")).select_by_visible_text("Rubs & Sauces")
        row = '#recipe-list tr[data-id="%s"]' % recipe_id
        browser.wait_until(lambda: len(browser.find_all("#recipe-list tbody tr")) == 5)
        browser.find(row + " .toggle-hidden").click()
        browser.wait_until(lambda: browser.find(row + " .shown-state").text == "hidden")
        self.assertEqual(self.phone_entry(recipe_id)["hidden"], 1)
        for _ in range(4):
            browser.find(row + " .move-up").click()
        browser.find("#save-order").click()
        browser.wait_until(lambda: browser.find(".status").text == "Order saved")
        self.assertEqual(self.phone_list()[0]["id"], int(recipe_id))

        # Deleted after a confirmation: the phone's lookup by name no longer finds it.
        browser.open("#/recipes/" + recipe_id)
        browser.wait_for("#delete")
        browser.wait_until(lambda: self.previews() == edited)
        browser.find("#delete").click()
        alert = browser.driver.switch_to.alert
        self.assertIn("favourites", alert.text)
        alert.accept()
        browser.wait_for("#recipe-list tbody tr")
        names = [link.text for link in browser.find_all("#recipe-list .recipe-name")]
        self.assertIn("Smoked Beef Brisket", names)
        self.assertNotIn(NAME, names)
        self.assertNotIn('"items"', self.server.app_get("/getRecipeDetails.php", {"name": NAME}).body)
        self.assertIn('"items"', self.server.app_get("/getRecipeDetails.php", {"name": "Smoked Beef Brisket"}).body)
        self.assertEqual(browser.script_errors(), [])


if __name__ == "__main__":
    unittest.main()
