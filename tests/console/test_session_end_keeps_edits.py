"""A save refused because the editor's session ended keeps the page and
what was typed; signed in again in another tab, the same page saves with
the new session."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))

from console_support import SERVER, ConsoleBrowser, ConsoleServer  # noqa: E402

EDITOR = "editor@example.org"
TYPED = "Typed while the session ran out."


class SessionEndKeepsEdits(unittest.TestCase):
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

    def end_sessions(self):
        # Taking the role away ends every session of the account; it is given back at once.
        done = subprocess.run([SERVER, "--data", self.server.data, "--revoke-editor", EDITOR],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.server.grant_editor(EDITOR)

    def test_a_save_after_the_session_ended_keeps_the_typing_and_saves_after_signing_in_again(self):
        browser = self.browser
        browser.sign_in(EDITOR)
        browser.open("#/recipes/1")
        synopsis = browser.wait_for("#field-synopsis")
        synopsis.clear()
        synopsis.send_keys(TYPED)
        self.end_sessions()

        browser.find("#save").click()
        browser.wait_until(lambda: "session has ended" in browser.find("#save-status").text)
        self.assertTrue(browser.driver.current_url.endswith("#/recipes/1"))
        self.assertEqual(browser.find("#field-synopsis").get_attribute("value"), TYPED)

        editing = browser.driver.current_window_handle
        browser.driver.switch_to.new_window("tab")
        browser.sign_in(EDITOR)
        browser.driver.close()
        browser.driver.switch_to.window(editing)
        browser.find("#save").click()
        browser.wait_until(lambda: "Saved" in browser.find("#save-status").text)

        opener, _ = self.server.session(EDITOR)
        stored = self.server.request("GET", "/console/api/recipes/1", opener=opener).json()
        self.assertEqual(stored["synopsis"], TYPED)
        self.assertEqual(browser.script_errors(), [])


if __name__ == "__main__":
    unittest.main()
