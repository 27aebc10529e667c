"""Pictures and the catalogue's lists in a real browser.

An editor uploads a picture for a recipe: the console previews the chosen
part at the phone's sizes, and once stored the server's recipe answer
points at the new picture, which is served. A picture whose header claims
20,000 x 20,000 pixels is refused before it is decoded: the answer says
so, nothing is stored and the server's memory stays where it was. A
category and a shopping-section reorder made in the browser are what the
app's answers then list.
"""

import json
import os
import struct
import sys
import unittest
import urllib.error
import urllib.request
import zlib

sys.path.insert(0, os.path.dirname(__file__))

from console_support import ConsoleBrowser, ConsoleServer, wait_for  # noqa: E402

EDITOR = "pictures@example.org"
RED = (200, 40, 30)
BLUE = (30, 60, 200)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def halves_png(width, height):
    """Red on the left, blue on the right."""
    row = b"\x00" + bytes(RED) * (width // 2) + bytes(BLUE) * (width - width // 2)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", zlib.compress(row * height))
            + png_chunk(b"IEND", b""))


def bomb_png():
    """A header claiming 20,000 x 20,000 pixels, and nothing to decode."""
    header = struct.pack(">IIBBBBB", 20000, 20000, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header)


def post_bytes(server, path, data, headers, opener):
    request = urllib.request.Request(server.url + path, data=data, method="POST", headers=headers)
    try:
        with opener.open(request, timeout=30) as answer:
            return answer.status, json.loads(answer.read().decode())
    except urllib.error.HTTPError as refused:
        return refused.code, json.loads(refused.read().decode())


def fetch(server, path):
    """A plain GET, as a phone loads a picture or a category list."""
    with urllib.request.urlopen(server.url + path, timeout=30) as answer:
        return answer.status, answer.headers, answer.read()


def listed(server, endpoint):
    return [entry["category"] for entry in json.loads(fetch(server, "/api" + endpoint)[2])["categories"]]


def media_files(server):
    found = set()
    for folder, _, files in os.walk(os.path.join(server.data, "media")):
        found.update(os.path.join(folder, name) for name in files)
    return found


def peak_memory_kb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


class CataloguePictures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ConsoleServer()
        try:
            cls.server.make_editor(EDITOR)
            cls.browser = ConsoleBrowser(cls.server.url)
            cls.browser.sign_in(EDITOR)
        except Exception:
            cls.server.stop()
            raise
        cls.photo = os.path.join(cls.server.folder, "brisket.png")
        with open(cls.photo, "wb") as photo:
            photo.write(halves_png(1600, 1000))

    @classmethod
    def tearDownClass(cls):
        cls.browser.stop()
        cls.server.stop()

    def recipe_name(self, recipe_id):
        return self.server.app_get("/getRecipeName.php", {"id": str(recipe_id)}).body

    def canvas_colour(self, selector):
        return self.browser.driver.execute_script(
            "const c = document.querySelector(arguments[0]);"
            "return Array.from(c.getContext('2d').getImageData(c.width / 2, c.height / 2, 1, 1).data).slice(0, 3);",
            selector)

    def test_an_uploaded_picture_is_previewed_stored_and_what_the_phone_loads(self):
        browser = self.browser
        name = self.recipe_name(1)
        before = self.server.app_get("/getRecipeDetails.php", {"name": name}).json()
        browser.open("#/recipes/1")
        browser.wait_for(".picture-editor .picture-file")
        browser.find(".picture-editor .picture-file").send_keys(self.photo)
        browser.wait_until(lambda: browser.find(".picture-editor .form-actions button").is_enabled())
        # The frame starts as the largest 4:3 part in the middle; slid
        # to the right edge it keeps only blue.
        browser.driver.execute_script(
            "const c = document.querySelector('.crop-canvas'); const r = c.getBoundingClientRect();"
            "const at = (type, x) => c.dispatchEvent(new PointerEvent(type, {bubbles: true, pointerId: 1,"
            " clientX: r.left + x, clientY: r.top + r.height / 2}));"
            "at('pointerdown', r.width / 2); at('pointermove', r.width * 2); at('pointerup', r.width * 2);")
        for preview in (".preview-picture.page", ".preview-picture.cell"):
            self.assertEqual(self.canvas_colour(preview)[2] > 150, True, preview)
        browser.find(".picture-editor .form-actions button").click()
        browser.wait_until(lambda: "Stored" in browser.find(".picture-editor .form-status").text, timeout=30)
        stored = browser.find("img.stored-recipe-page")
        browser.wait_until(lambda: browser.driver.execute_script(
            "return arguments[0].complete && arguments[0].naturalWidth", stored) == 1024)
        path = stored.get_attribute("src")[len(self.server.url):]
        self.assertTrue(path.startswith("/media/recipes/1/"), path)

        after = self.server.app_get("/getRecipeDetails.php", {"name": name}).json()
        self.assertEqual(after["image"], self.server.url + path)
        self.assertNotEqual(after["image"], before["image"])
        self.assertTrue(after["thumbnail"].startswith(self.server.url + "/media/thumbnails/1/"))
        status, headers, picture = fetch(self.server, path)
        self.assertEqual(status, 200)
        self.assertEqual(headers["Content-Type"], "image/jpeg")
        self.assertEqual(picture[:3], b"\xff\xd8\xff")
        self.assertEqual(fetch(self.server, after["thumbnail"][len(self.server.url):])[0], 200)

    def test_a_huge_picture_is_refused_before_it_is_decoded(self):
        opener, token = self.server.session(EDITOR)
        files = media_files(self.server)
        memory = peak_memory_kb(self.server.process.pid)
        status, answer = post_bytes(self.server, "/console/api/pictures?kind=recipe&id=2&version=0", bomb_png(),
                                    {"X-CSRF-Token": token, "Content-Type": "image/png"}, opener)
        self.assertEqual(status, 422, answer)
        self.assertIn("20000 x 20000 pixels", answer["errors"]["picture"])
        self.assertEqual(media_files(self.server), files)
        # Decoding would have meant 1.6 GB; the peak stays within a few MB.
        self.assertLess(peak_memory_kb(self.server.process.pid) - memory, 64 * 1024)

        # Chosen in the browser, the refusal stands next to the field.
        bomb = os.path.join(self.server.folder, "bomb.png")
        with open(bomb, "wb") as out:
            out.write(bomb_png())
        browser = self.browser
        browser.open("#/recipes/2")
        browser.wait_for(".picture-editor .picture-file")
        browser.find(".picture-editor .picture-file").send_keys(bomb)
        browser.wait_until(lambda: browser.find(".picture-editor .form-actions button").is_enabled())
        browser.find(".picture-editor .form-actions button").click()
        browser.wait_until(lambda: "20000 x 20000" in browser.find("#error-picture").text, timeout=30)
        self.assertEqual(media_files(self.server), files)

    def reorder_first_two(self, route, list_id):
        browser = self.browser
        browser.open("#/" + route)
        browser.wait_for("#order-%s li" % list_id)
        browser.find("#order-%s li:first-child button[aria-label=Down]" % list_id).click()
        browser.find("#save-order").click()
        browser.wait_until(lambda: "Order saved" in browser.find(".order-box .form-status").text)

    def test_a_reorder_in_the_browser_is_the_order_the_app_lists(self):
        before = listed(self.server, "/getRecipeCategories.php")
        self.reorder_first_two("categories", "categories")
        after = listed(self.server, "/getRecipeCategories.php")
        self.assertEqual(after[:2], [before[1], before[0]])
        self.assertEqual(after[2:], before[2:])

        sections = listed(self.server, "/getCategories.php")
        self.reorder_first_two("shopping-categories", "shopping-categories")
        moved = listed(self.server, "/getCategories.php")
        self.assertEqual(moved[:2], [sections[1], sections[0]])


if __name__ == "__main__":
    unittest.main()
