"""Names that hold markup are shown as text in every section of the
console, and every section runs under the console's Content-Security-Policy
without a single refusal in the browser's log (an inline script, handler or
style attribute would be refused and logged)."""

import os
import sys
import unittest

from selenium.common.exceptions import TimeoutException

sys.path.insert(0, os.path.dirname(__file__))

from console_support import ConsoleBrowser, ConsoleServer  # noqa: E402

EDITOR = "editor@example.org"
# Markup that would make elements of its own if it were ever read as HTML.
MARKUP = '<b class=made>x</b><img class=made src=x>&amp;'

# The section's text and the values of its fields.
SHOWN = """
const section = document.querySelector('#section');
const values = [...section.querySelectorAll('input, textarea, select')].map((field) => field.value);
return [section.textContent + '\\n' + values.join('\\n'), document.querySelectorAll('.made').length];
"""


class SectionsAsText(unittest.TestCase):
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

    def change(self, method, path, body):
        answer = self.server.request(method, "/console/api/" + path, body, {"X-CSRF-Token": self.csrf},
                                     opener=self.opener)
        self.assertIn(answer.status, (200, 201), (path, answer.body))
        return answer.json()

    def make_records(self):
        self.opener, self.csrf = self.server.session(EDITOR)
        recipe = self.server.request("GET", "/console/api/recipes/1", opener=self.opener).json()
        recipe.update({"name": "Ribs " + MARKUP, "synopsis": MARKUP, "steps": [MARKUP]})
        self.change("PUT", "recipes/1", recipe)
        self.change("POST", "categories", {"category": "Cat " + MARKUP})
        self.change("POST", "shopping-categories", {"category": "Shop " + MARKUP})
        self.change("POST", "ingredients", {"name": "salt " + MARKUP, "plural": "", "category_id": 1})
        self.change("POST", "cooking-times", {"title": "Time " + MARKUP, "fromMinutes": 0, "toMinutes": 10})
        self.change("POST", "notifications", {"title": "T " + MARKUP, "text": MARKUP, "topic": "BZY_ANDROID"})

    def test_every_section_shows_markup_as_text_and_runs_under_the_policy(self):
        self.make_records()
        browser = self.browser
        browser.sign_in(EDITOR)
        self.assertEqual(browser.script_errors(), [], "the sign-in form and the shell")
        for route in ("#/recipes", "#/recipes/1", "#/categories", "#/shopping-categories", "#/ingredients",
                      "#/cooking-times", "#/notifications", "#/audit"):
            browser.open(route)
            try:
                shown = browser.wait_until(lambda: (lambda seen: seen if MARKUP in seen[0] else None)(
                    browser.driver.execute_script(SHOWN)))
            except TimeoutException:
                self.fail(route + ": the name is not shown as it was typed")
            self.assertEqual(shown[1], 0, route + ": the markup made elements")
            self.assertEqual(browser.script_errors(), [], route)
        # The sections without editors' names still run under the policy.
        for route in ("#/content", "#/insight"):
            browser.open(route)
            browser.wait_until(lambda: browser.find_all("#section *"))
            self.assertEqual(browser.script_errors(), [], route)


if __name__ == "__main__":
    unittest.main()
