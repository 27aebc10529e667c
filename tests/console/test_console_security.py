"""The console refuses every change without the editor role, without a
session, or without the session's CSRF token, in a real browser: what
the page sends with the browser's own cookie is refused and nothing is
stored, and the refusals never reach the audit log."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))

from console_support import SERVER, ConsoleBrowser, ConsoleServer  # noqa: E402

EDITOR = "editor@example.org"
READER = "reader@example.org"

# Runs in the page: one request with the browser's cookies, its status back.
FETCH = """
const [method, path, body, token, done] = arguments;
const headers = {'Content-Type': 'application/json'};
if (token !== null) headers['X-CSRF-Token'] = token;
fetch('/console/api/' + path, {method, headers, body: body === null ? undefined : JSON.stringify(body),
                               credentials: 'same-origin'})
  .then((answer) => done(answer.status), () => done(-1));
"""

NEW_RECIPE = {"name": "Not Allowed Brisket", "categories": [{"id": 1, "hidden": False}],
              "lines": [{"item": 401, "value": 1, "type": "tbsp", "showname": " tbsp salt"}]}


class ConsoleSecurity(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ConsoleServer()
        try:
            cls.server.make_editor(EDITOR)
            cls.server.sign_up(READER)
            cls.browser = ConsoleBrowser(cls.server.url)
        except Exception:
            cls.server.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.browser.stop()
        cls.server.stop()

    def fetch(self, method, path, body=None, token=None):
        return self.browser.driver.execute_async_script(FETCH, method, path, body, token)

    def changes(self):
        recipe = self.server.request("GET", "/console/api/recipes/1", opener=self.editor_opener).json()
        recipe["synopsis"] = "Changed without leave."
        return [("POST", "recipes", NEW_RECIPE), ("PUT", "recipes/1", recipe),
                ("DELETE", "recipes/1?version=%d" % recipe["version"], None),
                ("PUT", "recipe-order/1", {"version": 0, "recipes": [1, 2, 3, 4, 5, 6, 7]}),
                ("POST", "recipe-ingredients", {"name": "Oak chips", "plural": "", "category_id": 1})]

    def assert_nothing_stored(self):
        names = [r["name"] for r in self.server.request("GET", "/console/api/recipes", opener=self.editor_opener).json()]
        self.assertNotIn("Not Allowed Brisket", names)
        self.assertIn("Smoked Beef Brisket", names)
        brisket = self.server.request("GET", "/console/api/recipes/1", opener=self.editor_opener).json()
        self.assertNotEqual(brisket["synopsis"], "Changed without leave.")
        self.assertEqual(brisket["version"], 0)
        audit = self.server.request("GET", "/console/api/audit", opener=self.editor_opener).json()
        self.assertEqual({entry["action"] for entry in audit}, {"sign-in"})

    def test_every_change_is_refused_and_nothing_is_stored(self):
        self.editor_opener, _ = self.server.session(EDITOR)
        changes = self.changes()
        browser = self.browser

        # Without a session: the page is the sign-in form, and the API refuses.
        browser.open("#/recipes")
        browser.wait_for("#sign-in-form")
        for method, path, body in changes:
            self.assertEqual(self.fetch(method, path, body, "anything"), 403, (method, path, "no session"))

        # Without the role: an account of the app is no editor.
        browser.find("#email").send_keys(READER)
        browser.find("#password").send_keys("hickory-smoke-42")
        browser.find("#sign-in").click()
        browser.wait_until(lambda: browser.find("#sign-in-error").text != "")
        self.assertIn("not an editor", browser.find("#sign-in-error").text)
        for method, path, body in changes:
            self.assertEqual(self.fetch(method, path, body, None), 403, (method, path, "no role"))

        # Signed in, without the CSRF token or with another one.
        browser.sign_in(EDITOR)
        token = browser.driver.execute_script("return (await import('/console/api.js')).get('session')"
                                              ".then((s) => s.csrfToken)")
        self.assertTrue(token)
        for method, path, body in changes:
            self.assertEqual(self.fetch(method, path, body, None), 403, (method, path, "no token"))
            self.assertEqual(self.fetch(method, path, body, token[::-1]), 403, (method, path, "wrong token"))

        # The role taken away while signed in: the session stops at once.
        done = subprocess.run([SERVER, "--data", self.server.data, "--revoke-editor", EDITOR],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        for method, path, body in changes:
            self.assertEqual(self.fetch(method, path, body, token), 403, (method, path, "role revoked"))
        self.server.grant_editor(EDITOR)
        self.editor_opener, _ = self.server.session(EDITOR)
        self.assert_nothing_stored()

        # Signing out ends the session: the page goes back to the form.
        browser.sign_in(EDITOR)
        browser.find("#sign-out").click()
        browser.wait_for("#sign-in-form")
        self.assertEqual(self.fetch("GET", "recipes"), 403)
        self.assertEqual(browser.script_errors(), [])


if __name__ == "__main__":
    unittest.main()
