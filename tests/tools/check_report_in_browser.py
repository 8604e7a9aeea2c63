#!/usr/bin/env python3
"""Runs the clash report of the fixture assembly in headless Chromium (WebGL through SwiftShader).

Checks that the page runs without a script error, that its table has the fixture's rows (names with markup, quotes
and non-ASCII text shown as written), that sorting and clicking a row work (on a copy of the page with a script
appended that clicks), and that the 3D view is drawn: the screenshot's view area is not all background and shows the
clashing products' red. The report, the DOM dumps and the screenshot (html-report.png) stay in --out.
"""
import argparse
import html.parser
import pathlib
import shutil
import struct
import subprocess
import sys
import zlib

# The fixture's rows (report_fixture.cpp): number, kind, figure, first product, second product, location.
EXPECTED_ROWS = [
    ["1", "clash", "6.5", "Bracket \"L\" & 'R'", "Welle \u00f812 \u2014 \u8f74", "(50, 30, 55)"],
    ["2", "contact", "0", "Base plate </script><b>", "Cover", "none"],
]
VIEW_BACKGROUND = (0xE9, 0xEC, 0xF0)
WIDTH, HEIGHT = 1280, 800

# Appended to a copy of the page: sorts by the second product (ascending, then descending), noting the order of the
# rows' numbers after each click, then clicks the contact's row.
INTERACTION = """<script>
(function () {
  var headers = document.querySelectorAll('#interferences th');
  var orders = [];
  for (var click = 0; click < 2; ++click) {
    headers[4].click();
    orders.push(Array.prototype.map.call(document.querySelectorAll('#interferences tbody tr'), function (row) {
      return row.cells[0].textContent; }).join(' '));
  }
  document.body.setAttribute('data-orders', orders.join(','));
  document.querySelector('#interferences tbody tr[data-index="1"]').click();
})();
</script>
"""


class PageReader(html.parser.HTMLParser):
    """The body's attributes and the text of each cell of the interference table's body."""

    def __init__(self):
        super().__init__()
        self.body = {}
        self.rows = []
        self.in_tbody = False
        self.cell = None

    def handle_starttag(self, tag, attrs):
        if tag == "body":
            self.body = dict(attrs)
        elif tag == "tbody":
            self.in_tbody = True
        elif tag == "tr" and self.in_tbody:
            self.rows.append([])
        elif tag == "td" and self.in_tbody:
            self.cell = ""

    def handle_endtag(self, tag):
        if tag == "tbody":
            self.in_tbody = False
        elif tag == "td" and self.cell is not None:
            self.rows[-1].append(self.cell)
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def chromium_command():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    sys.exit("chromium not found: install Debian's chromium (scripts/run-tests.sh installs DUVKEL_TEST_PACKAGES)")


def run_chromium(chromium, out, page, *action):
    command = [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--use-gl=angle", "--use-angle=swiftshader",
               "--enable-unsafe-swiftshader", "--no-first-run", "--disable-extensions", "--hide-scrollbars",
               "--user-data-dir=" + str(out / "profile"), "--window-size=%d,%d" % (WIDTH, HEIGHT),
               "--force-device-scale-factor=1", "--virtual-time-budget=10000", *action, page.as_uri()]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=90)
    if result.returncode != 0:
        sys.exit("chromium failed (%d): %s" % (result.returncode, result.stderr.decode(errors="replace")[-2000:]))
    return result.stdout.decode("utf-8")


def read_page(dom):
    reader = PageReader()
    reader.feed(dom)
    return reader


def check_ran(reader, what):
    failures = []
    body = reader.body
    if body.get("data-status") != "ok" or "data-errors" in body:
        failures.append("%s: script status %r, errors %r" % (what, body.get("data-status"), body.get("data-errors")))
    if body.get("data-view") != "ready":
        failures.append("%s: 3D view %r" % (what, body.get("data-view")))
    return failures


def read_png(path):
    """Pixels of an 8-bit RGB or RGBA, non-interlaced PNG (what Chromium writes), as rows of (r, g, b) tuples."""
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s is not a PNG" % path)
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunk = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"IDAT":
            idat += chunk
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("%s: unsupported PNG (depth %d, colour type %d, interlace %d)" % (path, depth, colour, interlace))
    channels = 3 if colour == 2 else 4
    stride = width * channels
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        filter_type = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up = previous[x]
            up_left = previous[x - channels] if x >= channels else 0
            if filter_type == 1:
                line[x] = (line[x] + left) & 0xFF
            elif filter_type == 2:
                line[x] = (line[x] + up) & 0xFF
            elif filter_type == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif filter_type == 4:
                estimate = left + up - up_left
                pa, pb, pc = abs(estimate - left), abs(estimate - up), abs(estimate - up_left)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else up_left)
                line[x] = (line[x] + predictor) & 0xFF
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, channels)])
        previous = line
    return rows


def check_screenshot(path):
    rows = read_png(path)
    if len(rows) != HEIGHT or len(rows[0]) != WIDTH:
        return ["screenshot is %dx%d, not %dx%d" % (len(rows[0]), len(rows), WIDTH, HEIGHT)]
    # The view takes the right part of the window below the header.
    area = [pixel for row in rows[HEIGHT // 5:] for pixel in row[WIDTH * 3 // 5:]]
    drawn = sum(1 for p in area if max(abs(c - b) for c, b in zip(p, VIEW_BACKGROUND)) > 12)
    red = sum(1 for r, g, b in area if r > 150 and r > g + 60 and r > b + 60)
    failures = []
    if drawn < len(area) // 20:
        failures.append("view area nearly blank: %d of %d pixels differ from the background" % (drawn, len(area)))
    if red < 500:
        failures.append("no clashing product drawn: %d red pixels in the view area" % red)
    print("screenshot: %d of %d view pixels drawn, %d red" % (drawn, len(area), red))
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--fixture", required=True, help="the program that writes the fixture's report")
    parser.add_argument("--out", required=True, help="folder for the report, DOM dumps and screenshot")
    args = parser.parse_args()
    out = pathlib.Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    chromium = chromium_command()

    report = out / "html-report.html"
    subprocess.run([args.fixture, str(report)], check=True)
    failures = []

    # The page as it loads: no error, the table's rows as written.
    dom = run_chromium(chromium, out, report, "--dump-dom")
    (out / "html-report.dom.html").write_text(dom, encoding="utf-8")
    page = read_page(dom)
    failures += check_ran(page, "page")
    if page.rows != EXPECTED_ROWS:
        failures.append("table rows %r, expected %r" % (page.rows, EXPECTED_ROWS))

    # Sorting by a column and clicking a row.
    interactive = out / "html-report-interaction.html"
    text = report.read_text(encoding="utf-8")
    interactive.write_text(text.replace("</body>", INTERACTION + "</body>"), encoding="utf-8")
    dom = run_chromium(chromium, out, interactive, "--dump-dom")
    (out / "html-report-interaction.dom.html").write_text(dom, encoding="utf-8")
    clicked = read_page(dom)
    failures += check_ran(clicked, "after clicks")
    body = clicked.body
    # Second products: "Welle ..." (row 1) and "Cover" (row 2).
    if body.get("data-orders") != "2 1,1 2" or body.get("data-sort") != "4:descending":
        failures.append("sorting by the second product (ascending, descending): orders %r, sort %r"
                        % (body.get("data-orders"), body.get("data-sort")))
    if body.get("data-selected") != "1":
        failures.append("clicked row 2, selected %r" % body.get("data-selected"))
    # The contact has no location: the camera turns to the middle of its two products' boxes (0..200, 0..120, 0..40).
    if body.get("data-camera-target") != "100 60 20":
        failures.append("camera target after the click %r, expected the contact's pair at '100 60 20'"
                        % body.get("data-camera-target"))

    # The picture.
    screenshot = out / "html-report.png"
    if screenshot.exists():
        screenshot.unlink()
    run_chromium(chromium, out, report, "--screenshot=" + str(screenshot))
    failures += check_screenshot(screenshot) if screenshot.exists() else ["no screenshot written"]

    for failure in failures:
        print("FAILED: " + failure)
    print("report: %s\nscreenshot: %s" % (report, screenshot))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
